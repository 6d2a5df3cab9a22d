#pragma once

#include <QWidget>

#include "kit/utils/wla_scaled.h"
#include "platform/clock.h"
#include "transactions/tms/data/transaction_panel_model.h"
#include "transactions/tms/state_management/tms_bloc.h"
#include "transactions/tms/ui/countdown_line.h"
#include "transactions/tms/ui/transaction_body.h"
#include "transactions/tms/ui/transaction_contents.h"
#include "transactions/tms/ui/transaction_countdown.h"

class QVBoxLayout;

namespace rododez::kit {
class WlaPrimaryButton;
}  // namespace rododez::kit

namespace rododez::transactions {

// The bottom-sheet panel of a transaction: title, the transaction, the count-down and decline
// and accept. Answering stops the count-down, disables both buttons (one answer per transaction)
// and shows the waiting indicator until the next panel (the bank's result). At 0 the
// count-down only shows 0: the engine's own time-out ends the transaction, and should that end
// never come, the state machine's bound for the transaction does (TmsBloc), so the sheet never
// stays for good.
class TransactionDetailsPanel : public kit::WlaScaled<QWidget> {
 public:
  TransactionDetailsPanel(const TransactionPanelModel& model, int timeout,
                          const TransactionScreenContent& content, TmsBloc& bloc,
                          const platform::Clock* clock, QWidget* parent = nullptr);

  [[nodiscard]] kit::WlaPrimaryButton* acceptButton() const { return accept_; }
  [[nodiscard]] kit::WlaPrimaryButton* declineButton() const { return decline_; }
  [[nodiscard]] TransactionCountdown* countdown() const { return countdown_; }
  [[nodiscard]] CountdownLine* countdownLine() const { return line_; }
  [[nodiscard]] TransactionBody* body() const { return body_; }
  // Why Accept is withheld; null when the transaction is shown whole.
  [[nodiscard]] QWidget* tooLongNote() const { return tooLong_; }
  // Shown once answered, while the bank's result is awaited.
  [[nodiscard]] QWidget* waitingIndicator() const { return waiting_; }

 private:
  void addTransaction(QVBoxLayout* layout, const TransactionPanelModel& model,
                      const TransactionScreenContent& content);
  void addCountdownLine(QVBoxLayout* layout, const TransactionScreenContent& content);
  void addTooLongNote(QVBoxLayout* layout, const TransactionScreenContent& content);
  void makeCountdown(int timeout, const platform::Clock* clock);
  void addAnswerButtons(QVBoxLayout* layout, const TransactionPanelModel& model,
                        const TransactionScreenContent& content, TmsBloc& bloc,
                        const platform::Clock* clock);
  // Sends the customer's one answer and waits for the bank.
  void answer(TmsBloc& bloc, TmsEvent event);

  TransactionCountdown* countdown_ = nullptr;
  CountdownLine* line_ = nullptr;
  TransactionBody* body_ = nullptr;
  kit::WlaPrimaryButton* decline_ = nullptr;
  kit::WlaPrimaryButton* accept_ = nullptr;
  QWidget* tooLong_ = nullptr;
  QWidget* waiting_ = nullptr;
};

}  // namespace rododez::transactions
