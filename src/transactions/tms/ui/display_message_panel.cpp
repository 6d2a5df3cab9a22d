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
  if (message) {
    readable_ = true;
    addMessageText(layout, *message, content, limits);
    addCountdown(layout, message->timeout, content, clock);
  } else {
    addUnreadableNotice(layout, content);
  }
  addCloseButton(layout, content, clock);
  if (countdown_ != nullptr) countdown_->start();
  building_ = false;
}

// In place of a message that cannot be read: says so, between stretches.
void DisplayMessagePanel::addUnreadableNotice(QVBoxLayout* layout,
                                              const TransactionScreenContent& content) {
  layout->addStretch();
  layout->addWidget(
      panel_kit::text(content.unreadableMessageTitle, 18, Qt::AlignHCenter, std::nullopt, 600));
  layout->addWidget(panel_kit::text(content.unreadableMessageText, 14, Qt::AlignHCenter));
  layout->addStretch();
}

// Title, code, nonce and instruction scroll as one text, laid out as far as it is shown; below
// it the note when it is not shown whole.
void DisplayMessagePanel::addMessageText(QVBoxLayout* layout, const DisplayMessageContent& message,
                                         const TransactionScreenContent& content,
                                         const PanelTextLimits& limits) {
  bool whole = true;
  qsizetype budget = limits.maxCharacters;
  const QString title = withinBudget(message.title, budget, whole);
  const StyledText nonce = withinBudget(nonceRuns(message.nonce), budget, whole);
  const QString instruction = withinBudget(message.instruction, budget, whole);
  QList<Paragraph> paragraphs = paragraphsOf(title, paragraphStyle(18, 600, Qt::AlignHCenter));
  appendQrCode(paragraphs, message.nonce, whole);
  appendNonce(paragraphs, nonce);
  paragraphs += paragraphsOf(instruction, paragraphStyle(14, 500, Qt::AlignHCenter), kGap);
  view_ = new LongTextView;
  view_->setObjectName(QStringLiteral("displayMessageText"));
  view_->setParagraphs(std::move(paragraphs));
  layout->addWidget(view_, 1);
  if (!whole) {
    tooLong_ = panel_kit::warningNote(content.messageTooLongText);
    layout->addWidget(tooLong_);
  }
}

// The whole nonce as a QR code, as a paragraph of its own.
void DisplayMessagePanel::appendQrCode(QList<Paragraph>& paragraphs, const QString& nonce,
                                       bool& whole) {
  qr_ = new QRCodeWidget(nonce, 140);
  if (qr_->modules().empty()) {
    // Beyond what a QR code holds: the code cannot be shown, and the note below says so.
    whole = false;
    qr_->setParent(this);
    qr_->hide();
    return;
  }
  Paragraph code;
  code.style.alignment = Qt::AlignHCenter;
  code.spaceBefore = kGap;
  code.widget = qr_;
  paragraphs.append(code);
}

// The nonce as text, its marked runs smaller.
void DisplayMessagePanel::appendNonce(QList<Paragraph>& paragraphs, const StyledText& nonce) {
  ParagraphStyle nonceStyle = paragraphStyle(18, 800);
  nonceStyle.markedSize = 12;
  nonceStyle.markedWeight = 700;
  auto nonceParagraphs = paragraphsOf(nonce, nonceStyle, kGap);
  nonceAt_ = paragraphs.size();
  nonceCount_ = nonceParagraphs.size();
  paragraphs += nonceParagraphs;
}

// The seconds left; at the end the panel closes as its button does.
void DisplayMessagePanel::addCountdown(QVBoxLayout* layout, int timeout,
                                       const TransactionScreenContent& content,
                                       const platform::Clock* clock) {
  auto* line = new CountdownLine(content.clockIcon, content.secondsRemainingLabel, this);
  layout->addWidget(line);
  countdown_ =
      new TransactionCountdown({.seconds = timeout,
                                .onTick = [line](int seconds) { line->setSeconds(seconds); },
                                .onFinished =
                                    [this] {
                                      // One of 0 s finishes as it starts, before the listener
                                      // has shown this panel: closed then, it would be shown
                                      // after, with a button that no longer closes it.
                                      if (!building_) {
                                        close();
                                        return;
                                      }
                                      QMetaObject::invokeMethod(
                                          this, [this] { close(); }, Qt::QueuedConnection);
                                    },
                                .clock = clock},
                               this);
}

// The panel's one button: Enter presses it.
void DisplayMessagePanel::addCloseButton(QVBoxLayout* layout,
                                         const TransactionScreenContent& content,
                                         const platform::Clock* clock) {
  close_ = panel_kit::filledButton(
      content.closeLabel, [this] { close(); }, clock, panel_kit::kFullWidth, /*autofocus=*/true);
  layout->addWidget(close_);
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
