#include "transactions/tms/ui/display_message_panel.h"

#include <QVBoxLayout>

#include "kit/buttons/wla_primary_button.h"
#include "transactions/tms/data/transaction_json_parser.h"
#include "transactions/tms/ui/countdown_line.h"
#include "transactions/tms/ui/internal/panel_kit.h"
#include "transactions/tms/ui/qr_code_widget.h"

namespace rododez::transactions {

namespace {

constexpr int kGap = 14;

}  // namespace

DisplayMessagePanel::DisplayMessagePanel(const QString& messageText,
                                         const TransactionScreenContent& content,
                                         std::function<void()> onClose,
                                         const platform::Clock* clock,
                                         const PanelTextLimits& limits, QWidget* parent)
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
        panel_kit::text(content.unreadableMessageTitle, 18, Qt::AlignHCenter, std::nullopt, 600));
    layout->addWidget(panel_kit::text(content.unreadableMessageText, 14, Qt::AlignHCenter));
    layout->addStretch();
  } else {
    readable_ = true;
    // Title, code, nonce and instruction scroll as one text, laid out as far as it is shown.
    bool whole = true;
    qsizetype budget = limits.maxCharacters;
    const QString title = withinBudget(message->title, budget, whole);
    const StyledText nonce = withinBudget(nonceRuns(message->nonce), budget, whole);
    const QString instruction = withinBudget(message->instruction, budget, whole);
    QList<Paragraph> paragraphs = paragraphsOf(title, paragraphStyle(18, 600, Qt::AlignHCenter));
    qr_ = new QRCodeWidget(message->nonce, 140);
    if (qr_->modules().empty()) {
      // Beyond what a QR code holds: the code cannot be shown, and the note below says so.
      whole = false;
      qr_->setParent(this);
      qr_->hide();
    } else {
      Paragraph code;
      code.style.alignment = Qt::AlignHCenter;
      code.spaceBefore = kGap;
      code.widget = qr_;
      paragraphs.append(code);
    }
    ParagraphStyle nonceStyle = paragraphStyle(18, 800);
    nonceStyle.markedSize = 12;
    nonceStyle.markedWeight = 700;
    auto nonceParagraphs = paragraphsOf(nonce, nonceStyle, kGap);
    nonceAt_ = paragraphs.size();
    nonceCount_ = nonceParagraphs.size();
    paragraphs += nonceParagraphs;
    paragraphs += paragraphsOf(instruction, paragraphStyle(14, 500, Qt::AlignHCenter), kGap);
    view_ = new LongTextView;
    view_->setObjectName(QStringLiteral("displayMessageText"));
    view_->setParagraphs(std::move(paragraphs));
    layout->addWidget(view_, 1);
    if (!whole) {
      tooLong_ = panel_kit::warningNote(content.messageTooLongText);
      layout->addWidget(tooLong_);
    }
    auto* line = new CountdownLine(content.clockIcon, content.secondsRemainingLabel, this);
    layout->addWidget(line);
    countdown_ =
        new TransactionCountdown({.seconds = message->timeout,
                                  .onTick = [line](int seconds) { line->setSeconds(seconds); },
                                  .onFinished = [this] { close(); },
                                  .clock = clock},
                                 this);
  }
  // The panel's one button: Enter presses it.
  close_ = panel_kit::filledButton(
      content.closeLabel, [this] { close(); }, clock, panel_kit::kFullWidth, /*autofocus=*/true);
  layout->addWidget(close_);
  if (countdown_ != nullptr) countdown_->start();
}

QList<Paragraph> DisplayMessagePanel::nonceParagraphs() const {
  if (view_ == nullptr) return {};
  return view_->paragraphs().mid(nonceAt_, nonceCount_);
}

void DisplayMessagePanel::close() {
  if (closed_) return;
  closed_ = true;
  if (countdown_ != nullptr) countdown_->stop();
  if (onClose_) onClose_();
}

}  // namespace rododez::transactions
