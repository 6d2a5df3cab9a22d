#include "transactions/tms/ui/display_message_panel.h"

#include <QVBoxLayout>

#include "shell/widgets/buttons/wla_primary_button.h"
#include "transactions/tms/data/transaction_json_parser.h"
#include "transactions/tms/ui/countdown_line.h"
#include "transactions/tms/ui/internal/panel_kit.h"
#include "transactions/tms/ui/qr_code_widget.h"
#include "transactions/tms/ui/styled_text_label.h"

namespace rododez::transactions {

using namespace panel_kit;

DisplayMessagePanel::DisplayMessagePanel(const QString& messageText,
                                         const TransactionScreenContent& content,
                                         std::function<void()> onClose,
                                         const platform::Clock* clock, QWidget* parent)
    : WlaScaled<QWidget>(parent), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("DisplayMessagePanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(14);
  const std::optional<DisplayMessageContent> message =
      TransactionJsonParser::readDisplayMessage(messageText);
  if (!message) {
    layout->addStretch();
    layout->addWidget(
        text(content.unreadableMessageTitle, 18, Qt::AlignHCenter, std::nullopt, 600));
    layout->addWidget(text(content.unreadableMessageText, 14, Qt::AlignHCenter));
    layout->addStretch();
  } else {
    layout->addWidget(text(message->title, 18, Qt::AlignHCenter, std::nullopt, 600));
    qr_ = new QRCodeWidget(message->nonce, 140);
    layout->addWidget(qr_, 0, Qt::AlignHCenter);
    auto* nonce =
        new StyledTextLabel({StyledRun{message->nonce, false}}, 18, 800, Qt::AlignLeft, this);
    nonce->setObjectName(QStringLiteral("nonceText"));
    layout->addWidget(nonce);
    layout->addWidget(text(message->instruction, 14, Qt::AlignHCenter));
    layout->addStretch();
    auto* line = new CountdownLine(content.clockIcon, content.secondsRemainingLabel, this);
    layout->addWidget(line);
    countdown_ =
        new TransactionCountdown({.seconds = message->timeout,
                                  .onTick = [line](int seconds) { line->setSeconds(seconds); },
                                  .onFinished = [this] { close(); },
                                  .clock = clock},
                                 this);
  }
  close_ = filledButton(
      content.closeLabel, [this] { close(); }, clock);
  layout->addWidget(close_);
  if (countdown_ != nullptr) countdown_->start();
}

void DisplayMessagePanel::close() {
  if (closed_) return;
  closed_ = true;
  if (countdown_ != nullptr) countdown_->stop();
  if (onClose_) onClose_();
}

}  // namespace rododez::transactions
