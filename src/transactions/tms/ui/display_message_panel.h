#pragma once

#include <QWidget>
#include <functional>

#include "platform/clock.h"
#include "shell/widgets/utils/wla_scaled.h"
#include "transactions/tms/ui/transaction_contents.h"
#include "transactions/tms/ui/transaction_countdown.h"

namespace rododez::shell {
class WlaPrimaryButton;
}

namespace rododez::transactions {

class QRCodeWidget;

// A display message: title, the nonce as a QR code and as text, the instruction, the count-down
// and the close button. A message that cannot be read shows an error whose close completes it
// the same way, so confirmation opens again. `onClose` runs once, by the button or at the end of
// the count-down.
class DisplayMessagePanel : public shell::WlaScaled<QWidget> {
 public:
  DisplayMessagePanel(const QString& text, const TransactionScreenContent& content,
                      std::function<void()> onClose, const platform::Clock* clock,
                      QWidget* parent = nullptr);

  [[nodiscard]] bool isReadable() const { return qr_ != nullptr; }
  [[nodiscard]] QRCodeWidget* qrCode() const { return qr_; }
  [[nodiscard]] shell::WlaPrimaryButton* closeButton() const { return close_; }
  [[nodiscard]] TransactionCountdown* countdown() const { return countdown_; }

 private:
  void close();

  std::function<void()> onClose_;
  bool closed_ = false;
  QRCodeWidget* qr_ = nullptr;
  TransactionCountdown* countdown_ = nullptr;
  shell::WlaPrimaryButton* close_ = nullptr;
};

}  // namespace rododez::transactions
