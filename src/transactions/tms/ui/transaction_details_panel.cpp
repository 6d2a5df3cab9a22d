/*
 * Lays out a transaction with its count-down and two answer buttons, and sends the customer's
 * choice to the state machine. The constructor builds the parts from top to bottom and starts the
 * count-down last. Each tick updates the seconds on the line; either button goes through one
 * shared answer step, which freezes the panel and then passes the event on. A transaction that is
 * not shown whole gets a note and a disabled accept button.
 */
#include "transactions/tms/ui/transaction_details_panel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "kit/buttons/wla_primary_button.h"
#include "transactions/tms/ui/internal/panel_kit.h"

namespace rododez::transactions {

TransactionDetailsPanel::TransactionDetailsPanel(const TransactionPanelModel& model, int timeout,
                                                 const TransactionScreenContent& content,
                                                 TmsBloc& bloc, const platform::Clock* clock,
                                                 QWidget* parent)
    : WlaScaled<QWidget>(parent) {
  setObjectName(QStringLiteral("TransactionDetailsPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(14);
  addTransaction(layout, model, content);
  addCountdownLine(layout, content);
  if (!model.shownWhole) addTooLongNote(layout, content);
  makeCountdown(timeout, clock);
  addAnswerButtons(layout, model, content, bloc, clock);
  // Starting reports the full time through the tick callback at once, before returning, so the
  // line that callback writes to must already exist.
  countdown_->start();
}

// The panel's title above the transaction itself.
void TransactionDetailsPanel::addTransaction(QVBoxLayout* layout,
                                             const TransactionPanelModel& model,
                                             const TransactionScreenContent& content) {
  layout->addWidget(panel_kit::text(content.title, 18, Qt::AlignHCenter, std::nullopt, 600));
  body_ = new TransactionBody(model, TransactionBody::Look::sheet);
  // The transaction takes all the spare height; the title, the line and the buttons keep theirs.
  layout->addWidget(body_, 1);
}

void TransactionDetailsPanel::addCountdownLine(QVBoxLayout* layout,
                                               const TransactionScreenContent& content) {
  line_ = new CountdownLine(content.clockIcon, content.secondsRemainingLabel, this);
  layout->addWidget(line_);
}

// Why Accept is withheld.
void TransactionDetailsPanel::addTooLongNote(QVBoxLayout* layout,
                                             const TransactionScreenContent& content) {
  tooLong_ = panel_kit::warningNote(content.tooLongText);
  layout->addWidget(tooLong_);
}

// The count-down the line shows; at 0 it only shows 0.
void TransactionDetailsPanel::makeCountdown(int timeout, const platform::Clock* clock) {
  // The count-down is a child of the panel, so its callback does not outlive the panel it
  // captures. A null clock makes it use the system clock.
  countdown_ =
      new TransactionCountdown({.seconds = timeout,
                                .onTick = [this](int seconds) { line_->setSeconds(seconds); },
                                .onFinished = {},
                                .clock = clock},
                               this);
}

// Decline on the left, Accept on the right; answering stops the count-down.
void TransactionDetailsPanel::addAnswerButtons(QVBoxLayout* layout,
                                               const TransactionPanelModel& model,
                                               const TransactionScreenContent& content,
                                               TmsBloc& bloc, const platform::Clock* clock) {
  // The buttons keep a plain pointer to the state machine, so it has to outlive any press on this
  // panel.
  TmsBloc* target = &bloc;
  decline_ = panel_kit::lightButton(
      content.declineLabel, [this, target] { answer(*target, DeclineTransaction{}); }, clock, 155);
  accept_ = panel_kit::filledButton(
      content.acceptLabel, [this, target] { answer(*target, AcceptTransaction{}); }, clock, 155);
  auto* buttons = new QHBoxLayout;
  // The stretch factors share the width as 155 : 18 : 155, so both buttons grow equally and the
  // gap grows with them.
  buttons->addWidget(decline_, 155);
  buttons->addStretch(18);
  buttons->addWidget(accept_, 155);
  layout->addLayout(buttons);
  waiting_ = panel_kit::waitingIndicator();
  layout->addWidget(waiting_, 0, Qt::AlignHCenter);
  // What the customer cannot read whole, they cannot accept; declining still answers.
  if (!model.shownWhole) accept_->setDisabled(true);
}

// Runs for both answers. The event goes out last, when the buttons are already disabled and the
// count-down has stopped, so nothing here touches the panel after the state machine has been told.
// The line keeps the seconds it showed last, as stopping sends no further tick.
void TransactionDetailsPanel::answer(TmsBloc& bloc, TmsEvent event) {
  countdown_->stop();
  decline_->setDisabled(true);
  accept_->setDisabled(true);
  waiting_->show();
  bloc.add(std::move(event));
}

}  // namespace rododez::transactions
