#pragma once

#include <QWidget>

#include "shell/widgets/utils/wla_scaled.h"
#include "transactions/tms/data/transaction_panel_model.h"

namespace rododez::transactions {

// The transaction itself: the bordered box with its heading lines and rows, or, for a text that
// is not JSON, the plain-text box.
class TransactionBody : public shell::WlaScaled<QWidget> {
 public:
  // The dialog draws the headings at 16 and 12 and rows without sizes of their own at 12 and 14.
  enum class Look { sheet, dialog };

  TransactionBody(const TransactionPanelModel& model, Look look, QWidget* parent = nullptr);
  [[nodiscard]] int rowCount() const { return rowCount_; }

 private:
  int rowCount_ = 0;
};

}  // namespace rododez::transactions
