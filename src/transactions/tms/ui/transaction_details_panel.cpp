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
  layout->addWidget(panel_kit::text(content.title, 18, Qt::AlignHCenter, std::nullopt, 600));
  body_ = new TransactionBody(model, TransactionBody::Look::sheet);
  layout->addWidget(body_, 1);
  line_ = new CountdownLine(content.clockIcon, content.secondsRemainingLabel, this);
  layout->addWidget(line_);
  if (!model.shownWhole) {
    tooLong_ = panel_kit::warningNote(content.tooLongText);
    layout->addWidget(tooLong_);
  }
  countdown_ =
      new TransactionCountdown({.seconds = timeout,
                                .onTick = [this](int seconds) { line_->setSeconds(seconds); },
                                .onFinished = {},
                                .clock = clock},
                               this);
  TmsBloc* target = &bloc;
  // Runs out when the dialog's count-down would: one second after 0 was shown.
  deadline_ = new TransactionCountdown({.seconds = timeout,
                                        .onTick = {},
                                        .onFinished =
                                            [target] {
                                              if (target->awaitsResult()) {
                                                target->add(EmitTimeout{});
                                              }
                                            },
                                        .clock = clock},
                                       this);
  decline_ = panel_kit::lightButton(
      content.declineLabel,
      [this, target] {
        countdown_->stop();
        target->add(DeclineTransaction{});
      },
      clock, 155);
  accept_ = panel_kit::filledButton(
      content.acceptLabel,
      [this, target] {
        countdown_->stop();
        target->add(AcceptTransaction{});
      },
      clock, 155);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(decline_, 155);
  buttons->addStretch(18);
  buttons->addWidget(accept_, 155);
  layout->addLayout(buttons);
  // What the customer cannot read whole, they cannot accept; declining still answers.
  if (!model.shownWhole) accept_->setDisabled(true);
  countdown_->start();
  deadline_->start();
}

}  // namespace rododez::transactions
