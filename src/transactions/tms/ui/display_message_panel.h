#pragma once

#include <QWidget>
#include <functional>

#include "kit/utils/wla_scaled.h"
#include "platform/clock.h"
#include "transactions/tms/data/transaction_panel_model.h"
#include "transactions/tms/ui/long_text_view.h"
#include "transactions/tms/ui/transaction_contents.h"
#include "transactions/tms/ui/transaction_countdown.h"

class QVBoxLayout;

namespace rododez::kit {
class WlaPrimaryButton;
}  // namespace rododez::kit

namespace rododez::transactions {

class QRCodeWidget;
struct DisplayMessageContent;

// A display message: title, the nonce as a QR code and as text (its <b> runs smaller), the
// instruction, the count-down and the close button. The texts are shown whole however long they
// are; a nonce beyond what a QR code holds, or texts beyond the limits, get a note that says the
// message is not shown in full. A message that cannot be read shows an error whose close completes
// it the same way, so confirmation opens again. `onClose` runs once, by the button or at the end
// of the count-down.
class DisplayMessagePanel : public kit::WlaScaled<QWidget> {
 public:
  DisplayMessagePanel(const QString& text, const TransactionScreenContent& content,
                      std::function<void()> onClose, const platform::Clock* clock,
                      const PanelTextLimits& limits = {}, QWidget* parent = nullptr);

  [[nodiscard]] bool isReadable() const { return readable_; }
  [[nodiscard]] QRCodeWidget* qrCode() const { return qr_; }
  [[nodiscard]] kit::WlaPrimaryButton* closeButton() const { return close_; }
  [[nodiscard]] TransactionCountdown* countdown() const { return countdown_; }
  [[nodiscard]] LongTextView* view() const { return view_; }
  // The paragraphs of the nonce as shown.
  [[nodiscard]] QList<Paragraph> nonceParagraphs() const;
  // The note that the message is not shown in full; null when it is.
  [[nodiscard]] QWidget* tooLongNote() const { return tooLong_; }

 private:
  void addUnreadableNotice(QVBoxLayout* layout, const TransactionScreenContent& content);
  void addMessageText(QVBoxLayout* layout, const DisplayMessageContent& message,
                      const TransactionScreenContent& content, const PanelTextLimits& limits);
  void appendQrCode(QList<Paragraph>& paragraphs, const QString& nonce, bool& whole);
  void appendNonce(QList<Paragraph>& paragraphs, const StyledText& nonce);
  void addCountdown(QVBoxLayout* layout, int timeout, const TransactionScreenContent& content,
                    const platform::Clock* clock);
  void addCloseButton(QVBoxLayout* layout, const TransactionScreenContent& content,
                      const platform::Clock* clock);
  void close();

  std::function<void()> onClose_;
  bool closed_ = false;
  bool building_ = true;  // still in its constructor: not shown yet
  bool readable_ = false;
  LongTextView* view_ = nullptr;
  QWidget* tooLong_ = nullptr;
  qsizetype nonceAt_ = 0;
  qsizetype nonceCount_ = 0;
  QRCodeWidget* qr_ = nullptr;
  TransactionCountdown* countdown_ = nullptr;
  kit::WlaPrimaryButton* close_ = nullptr;
};

}  // namespace rododez::transactions
