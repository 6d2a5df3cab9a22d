#pragma once

#include <QWidget>

#include "kit/utils/wla_scaled.h"
#include "transactions/tms/state_management/tms_bloc.h"
#include "transactions/tms/ui/transaction_contents.h"

namespace rododez::kit {
class WlaPrimaryButton;
}  // namespace rododez::kit

namespace rododez::transactions {

// A result page: icon, optional title, message and a full-width button that completes the
// transaction and then runs the content's action.
class TransactionStatusPage : public kit::WlaScaled<QWidget> {
 public:
  TransactionStatusPage(const TransactionStatusContent& content, TmsBloc& bloc,
                        QWidget* parent = nullptr);
  [[nodiscard]] kit::WlaPrimaryButton* button() const { return button_; }

 private:
  kit::WlaPrimaryButton* button_;
};

}  // namespace rododez::transactions
