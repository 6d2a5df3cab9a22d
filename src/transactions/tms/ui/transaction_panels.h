#pragma once

#include "platform/clock.h"
#include "shell/widgets/utils/wla_scaled.h"
#include "transactions/tms/data/transaction_panel_model.h"
#include "transactions/tms/state_management/tms_bloc.h"
#include "transactions/tms/ui/transaction_contents.h"
#include "transactions/tms/ui/transaction_countdown.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace rododez::shell {
class WlaPrimaryButton;
}

namespace rododez::transactions {

class QRCodeWidget;

// Set on a panel that wants its dialog only as high as its content (the result popups).
inline constexpr const char* kCompactProperty = "rododezCompactPanel";

// A label that shows styled runs; every character of the runs is escaped, so only our own bold
// and line-break marks are rendered.
class StyledTextLabel : public QLabel {
 public:
  StyledTextLabel(const StyledText& text, double size, int weight, Qt::Alignment alignment,
                  QWidget* parent = nullptr);
  [[nodiscard]] const StyledText& styledText() const { return text_; }

 private:
  StyledText text_;
};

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

// The count-down line: the clock icon, the seconds left, two blanks and the label.
class CountdownLine : public shell::WlaScaled<QWidget> {
 public:
  CountdownLine(const QString& clockIcon, const QString& label, QWidget* parent = nullptr);
  void setSeconds(int seconds);
  [[nodiscard]] QString text() const;

 private:
  QString label_;
  QLabel* text_;
};

// The bottom-sheet panel of a transaction: title, the transaction, the count-down and decline
// and accept. Answering stops the count-down; the buttons stay until the next panel. At 0 the
// count-down only shows 0: the engine's own time-out ends the transaction.
class TransactionDetailsPanel : public shell::WlaScaled<QWidget> {
 public:
  TransactionDetailsPanel(const TransactionPanelModel& model, int timeout,
                          const TransactionScreenContent& content, TmsBloc& bloc,
                          const platform::Clock* clock, QWidget* parent = nullptr);

  [[nodiscard]] shell::WlaPrimaryButton* acceptButton() const { return accept_; }
  [[nodiscard]] shell::WlaPrimaryButton* declineButton() const { return decline_; }
  [[nodiscard]] TransactionCountdown* countdown() const { return countdown_; }
  [[nodiscard]] CountdownLine* countdownLine() const { return line_; }
  [[nodiscard]] TransactionBody* body() const { return body_; }

 private:
  TransactionCountdown* countdown_;
  CountdownLine* line_;
  TransactionBody* body_;
  shell::WlaPrimaryButton* decline_;
  shell::WlaPrimaryButton* accept_;
};

// A result page: icon, optional title, message and a full-width button that completes the
// transaction and then runs the content's action.
class TransactionStatusPage : public shell::WlaScaled<QWidget> {
 public:
  TransactionStatusPage(const TransactionStatusContent& content, TmsBloc& bloc,
                        QWidget* parent = nullptr);
  [[nodiscard]] shell::WlaPrimaryButton* button() const { return button_; }

 private:
  shell::WlaPrimaryButton* button_;
};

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

// The dialog panel. For a transaction: "Expiring in N seconds", the transaction in full (every
// format) and decline and accept, enabled only while the transaction waits for an answer. Its
// count-down ends the transaction as timed out, unless the user has answered. For a result (also a
// lost connection reported while it is open): a popup with the title, the message and OK, which
// closes the dialog and completes the transaction.
class TransactionTokenPanel : public shell::WlaScaled<QWidget> {
 public:
  TransactionTokenPanel(TmsBloc& bloc, std::optional<int> timeout,
                        const TransactionTokenPanelContent& content,
                        const TransactionPanelModel& model, const platform::Clock* clock,
                        QWidget* parent = nullptr);

  [[nodiscard]] shell::WlaPrimaryButton* acceptButton() const { return accept_; }
  [[nodiscard]] shell::WlaPrimaryButton* declineButton() const { return decline_; }
  [[nodiscard]] TransactionCountdown* countdown() const { return countdown_; }
  [[nodiscard]] QString countdownText() const;
  // The popup's title and OK button while a result is shown; null otherwise.
  [[nodiscard]] QString popupTitle() const;
  [[nodiscard]] shell::WlaPrimaryButton* okButton() const { return ok_; }

 private:
  void onState(const TmsState& state);
  void setAnswerable(bool answerable);
  void showPopup(const QString& title, const QString& message);
  void answer(TmsEvent event);

  TmsBloc& bloc_;
  TransactionTokenPanelContent content_;
  TransactionCountdown* countdown_ = nullptr;
  QLabel* countdownText_ = nullptr;
  QWidget* panel_ = nullptr;
  QWidget* popup_ = nullptr;
  QLabel* popupTitle_ = nullptr;
  shell::WlaPrimaryButton* decline_ = nullptr;
  shell::WlaPrimaryButton* accept_ = nullptr;
  shell::WlaPrimaryButton* ok_ = nullptr;
  platform::Subscription states_;
};

}  // namespace rododez::transactions
