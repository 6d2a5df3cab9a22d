#include "transactions/tms/ui/transaction_token_panel.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "kit/buttons/wla_primary_button.h"
#include "kit/utils/wla_font.h"
#include "shell/core/widgets/dialog_route.h"
#include "transactions/tms/ui/internal/panel_kit.h"
#include "transactions/tms/ui/transaction_body.h"

namespace rododez::transactions {

namespace {

// The result popup's title and message, in the screen-size adapter's unit.
constexpr double kPopupTextSize = 16;
constexpr double kCountdownTextSize = 14;  // x S

}  // namespace

TransactionTokenPanel::TransactionTokenPanel(TmsBloc& bloc, std::optional<int> timeout,
                                             const TransactionTokenPanelContent& content,
                                             const TransactionPanelModel& model,
                                             const platform::Clock* clock, QWidget* parent)
    : WlaScaled<QWidget>(parent), bloc_(bloc), content_(content), shownWhole_(model.shownWhole) {
  setObjectName(QStringLiteral("TransactionTokenPanel"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  buildPanel(outer, model, clock);
  buildPopup(outer, clock);

  countdown_ = new TransactionCountdown(
      {.seconds = timeout.value_or(0),
       .onTick =
           [this](int seconds) {
             countdownText_->setText(content_.expiringInLabel + QLatin1Char(' ') +
                                     QString::number(seconds) + QLatin1Char(' ') +
                                     content_.secondsLabel);
           },
       .onFinished = [this] { bloc_.add(EmitTimeout{}); },
       .clock = clock},
      this);
  states_ = bloc_.listen([this](const TmsState& state) { onState(state); });
  onState(bloc_.state());
  if (std::holds_alternative<TransactionReceived>(bloc_.state())) countdown_->start();
}

// The count-down, the transaction, the note when it is not shown whole, Decline and Accept.
void TransactionTokenPanel::buildPanel(QVBoxLayout* outer, const TransactionPanelModel& model,
                                       const platform::Clock* clock) {
  panel_ = new QWidget;
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(18, 18, 18, 18);
  layout->setSpacing(12);
  countdownText_ = new QLabel;
  countdownText_->setObjectName(QStringLiteral("expiringIn"));
  countdownText_->setAlignment(Qt::AlignHCenter);
  layout->addWidget(countdownText_);
  layout->addWidget(new TransactionBody(model, TransactionBody::Look::dialog), 1);
  decline_ = panel_kit::lightButton(
      content_.declineLabel, [this] { answer(DeclineTransaction{}); }, clock);
  accept_ = panel_kit::filledButton(
      content_.acceptLabel, [this] { answer(AcceptTransaction{}); }, clock);
  if (!shownWhole_) {
    tooLong_ = panel_kit::warningNote(content_.tooLongText);
    layout->addWidget(tooLong_);
  }
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addWidget(decline_, 1);
  buttons->addWidget(accept_, 1);
  layout->addLayout(buttons);
  waiting_ = panel_kit::waitingIndicator();
  layout->addWidget(waiting_, 0, Qt::AlignHCenter);
  outer->addWidget(panel_);
}

// The result popup, hidden until a result comes; its OK closes the dialog and completes.
void TransactionTokenPanel::buildPopup(QVBoxLayout* outer, const platform::Clock* clock) {
  popup_ = new QWidget;
  auto* popupLayout = new QVBoxLayout(popup_);
  popupLayout->setContentsMargins(24, 24, 24, 20);
  popupLayout->setSpacing(12);
  popupTitle_ = new QLabel;
  popupTitle_->setObjectName(QStringLiteral("popupTitle"));
  popupTitle_->setAlignment(Qt::AlignHCenter);
  popupLayout->addWidget(popupTitle_);
  popupMessage_ = new QLabel;
  popupMessage_->setObjectName(QStringLiteral("popupMessage"));
  popupMessage_->setAlignment(Qt::AlignHCenter);
  popupMessage_->setWordWrap(true);
  popupLayout->addWidget(popupMessage_);
  popupLayout->addSpacing(8);
  ok_ = panel_kit::filledButton(
      content_.okLabel,
      [this] {
        // Closing the dialog first, then completing: the next panel may follow at once.
        if (auto* route = shell::DialogRoute::of(this)) route->close();
        if (bloc_.isClosed()) {
          qDebug() << "State error on TmsBloc, could not add event \"TransactionCompleted\"";
          return;
        }
        bloc_.add(TransactionCompleted{});
      },
      // The result's one button takes the focus when it is shown: Enter presses it.
      clock, panel_kit::kFullWidth, /*autofocus=*/true);
  popupLayout->addWidget(ok_);
  outer->addWidget(popup_);
  popup_->hide();
}

void TransactionTokenPanel::applyScale() {
  // Read again whenever the window's size changes: the popup's texts grow with its width, the
  // count-down with its height.
  countdownText_->setFont(kit::wlaFont(scaled(kCountdownTextSize), 500));
  popupTitle_->setFont(kit::wlaFont(kPopupTextSize * adapterFontScale(), 600));
  popupMessage_->setFont(kit::wlaFont(kPopupTextSize * adapterFontScale(), 400));
}

void TransactionTokenPanel::answer(TmsEvent event) {
  // Once answered, the bank decides how the transaction went: telling the customer it timed out
  // while its result may still be a success could make them pay twice. The state machine bounds
  // the wait for the engine's end.
  answered_ = true;
  countdown_->stop();
  setAnswerable(false);
  waiting_->show();
  bloc_.add(std::move(event));
}

void TransactionTokenPanel::setAnswerable(bool answerable) {
  accept_->setDisabled(!answerable || !shownWhole_);
  decline_->setDisabled(!answerable);
}

void TransactionTokenPanel::showPopup(const QString& title, const QString& message) {
  countdown_->stop();
  setAnswerable(false);
  waiting_->hide();
  popupTitle_->setText(title);
  popupMessage_->setText(message);
  panel_->hide();
  popup_->show();
  // A popup is as high as its texts, not as the transaction it replaces.
  setProperty(kCompactProperty, true);
  updateGeometry();
  if (parentWidget() != nullptr) parentWidget()->updateGeometry();
}

void TransactionTokenPanel::onState(const TmsState& state) {
  if (std::holds_alternative<TransactionApproved>(state)) {
    showPopup(content_.successTitle, content_.successMessage);
  } else if (std::holds_alternative<TransactionFailed>(state)) {
    showPopup(content_.declinedTitle, content_.declinedMessage);
  } else if (std::holds_alternative<TransactionTimeout>(state)) {
    showPopup(content_.timeoutTitle, content_.timeoutMessage);
  } else if (std::holds_alternative<TransactionConnectionLost>(state)) {
    showPopup(content_.connectionLostTitle, content_.connectionLostMessage);
  } else {
    // Only a transaction that waits for its answer, and that this panel shows, can be answered.
    setAnswerable(!answered_ && std::holds_alternative<TransactionReceived>(state) &&
                  countdown_ != nullptr && (countdown_->isRunning() || !popup_->isVisible()));
  }
}

QString TransactionTokenPanel::countdownText() const { return countdownText_->text(); }

QString TransactionTokenPanel::popupTitle() const {
  return popup_->isHidden() ? QString() : popupTitle_->text();
}

}  // namespace rododez::transactions
