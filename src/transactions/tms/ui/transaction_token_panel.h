#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>

#include "kit/utils/wla_scaled.h"
#include "platform/clock.h"
#include "transactions/tms/data/transaction_panel_model.h"
#include "transactions/tms/state_management/tms_bloc.h"
#include "transactions/tms/ui/transaction_contents.h"
#include "transactions/tms/ui/transaction_countdown.h"

namespace rododez::kit {
class WlaPrimaryButton;
}  // namespace rododez::kit

class QVBoxLayout;

namespace rododez::transactions {

// Set on a panel that wants its dialog only as high as its content (the result popups).
inline constexpr const char* kCompactProperty = "rododezCompactPanel";

// The dialog panel. For a transaction: "Expiring in N seconds", the transaction in full (every
// format) and decline and accept, enabled only while the transaction waits for an answer (accept
// never for a transaction too long to be shown whole). Its count-down ends an unanswered
// transaction as timed out; once answered, the count-down stops and the panel waits for the bank
// (its waiting indicator) until the engine's end, or the state machine's bound after an answer,
// brings the result. For a result (also a lost connection reported while it is open): a popup with
// the title, the message and OK, which closes the dialog and completes the transaction.
class TransactionTokenPanel : public kit::WlaScaled<QWidget> {
 public:
  TransactionTokenPanel(TmsBloc& bloc, std::optional<int> timeout,
                        const TransactionTokenPanelContent& content,
                        const TransactionPanelModel& model, const platform::Clock* clock,
                        QWidget* parent = nullptr);

  [[nodiscard]] kit::WlaPrimaryButton* acceptButton() const { return accept_; }
  [[nodiscard]] kit::WlaPrimaryButton* declineButton() const { return decline_; }
  [[nodiscard]] TransactionCountdown* countdown() const { return countdown_; }
  [[nodiscard]] QString countdownText() const;
  // The popup's title and OK button while a result is shown; null otherwise.
  [[nodiscard]] QString popupTitle() const;
  [[nodiscard]] kit::WlaPrimaryButton* okButton() const { return ok_; }
  // Why Accept is withheld; null when the transaction is shown whole.
  [[nodiscard]] QWidget* tooLongNote() const { return tooLong_; }
  // Shown once answered, while the bank's result is awaited.
  [[nodiscard]] QWidget* waitingIndicator() const { return waiting_; }

 protected:
  void applyScale() override;

 private:
  void buildPanel(QVBoxLayout* outer, const TransactionPanelModel& model,
                  const platform::Clock* clock);
  void buildPopup(QVBoxLayout* outer, const platform::Clock* clock);
  void onState(const TmsState& state);
  void setAnswerable(bool answerable);
  void showPopup(const QString& title, const QString& message);
  void answer(TmsEvent event);

  TmsBloc& bloc_;
  TransactionTokenPanelContent content_;
  bool shownWhole_ = true;
  bool answered_ = false;
  TransactionCountdown* countdown_ = nullptr;
  QLabel* countdownText_ = nullptr;
  QWidget* panel_ = nullptr;
  QWidget* popup_ = nullptr;
  QLabel* popupTitle_ = nullptr;
  QLabel* popupMessage_ = nullptr;
  kit::WlaPrimaryButton* decline_ = nullptr;
  kit::WlaPrimaryButton* accept_ = nullptr;
  kit::WlaPrimaryButton* ok_ = nullptr;
  QWidget* tooLong_ = nullptr;
  QWidget* waiting_ = nullptr;
  platform::Subscription states_;
};

}  // namespace rododez::transactions
