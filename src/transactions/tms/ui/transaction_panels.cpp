/*
 * Builds the panels for a transaction, its result and a display message, from a parsed model and
 * ready-made texts handed to their constructors. Button taps travel as events into the TmsBloc,
 * which the panels refer to but do not own, so it has to outlive them. The token panel also
 * listens to the bloc's states and swaps the transaction for a result popup in place; the other
 * panels do not follow the state. Where there is a count-down, it is started last, once the
 * widgets it writes to exist.
 */
#include "transactions/tms/ui/transaction_panels.h"

#include "shell/core/config/color_config.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/core/widgets/dialog_route.h"
#include "shell/widgets/buttons/wla_primary_button.h"
#include "shell/widgets/images/wla_svg_image.h"
#include "shell/widgets/texts/wla_texts.h"
#include "shell/widgets/utils/wla_colors.h"
#include "shell/widgets/utils/wla_font.h"
#include "transactions/tms/ui/qr_code_widget.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <limits>

namespace rododez::transactions {
namespace {

using shell::WlaPrimaryButton;
using shell::WlaPrimaryText;

// Read afresh at each call, so a panel takes the colour configured at the time it is built. A
// configured value that gives no colour falls back to the standard green.
QColor primaryColor() {
  return shell::ColorExtension::getColor(shell::ColorConfig::instance().primaryColor)
      .value_or(shell::wla_colors::color(shell::wla_colors::kPrimaryGreen));
}

WlaPrimaryText* text(const QString& value, double size, Qt::Alignment alignment,
                     std::optional<QColor> color = std::nullopt, int weight = 500) {
  auto* label = new WlaPrimaryText(
      {.text = value, .color = color, .size = size, .alignment = alignment, .weight = weight});
  // With the Minimum policy the label's size hint is its least height, so a crowded layout cannot
  // squeeze a line of text.
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  return label;
}

constexpr double kFullWidth = std::numeric_limits<double>::infinity();

WlaPrimaryButton* filledButton(const QString& label, std::function<void()> onTap,
                               const platform::Clock* clock, double width = kFullWidth) {
  return new WlaPrimaryButton({.label = label,
                               .backgroundColor = primaryColor(),
                               .labelColor = Qt::white,
                               .width = width,
                               .onTap = std::move(onTap),
                               .clock = clock});
}

// The reverse of filledButton: white with a coloured border and label. The panels use it for
// Decline, so that Accept stands out.
WlaPrimaryButton* lightButton(const QString& label, std::function<void()> onTap,
                              const platform::Clock* clock, double width = kFullWidth) {
  return new WlaPrimaryButton({.label = label,
                               .backgroundColor = Qt::white,
                               .labelColor = primaryColor(),
                               .borderColor = primaryColor(),
                               .width = width,
                               .onTap = std::move(onTap),
                               .clock = clock});
}

// A box with a thin border and rounded corners (or a tinted fill for the plain text).
class Box : public QFrame {
 public:
  Box(QColor border, QColor fill) : border_(border), fill_(fill) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the 1-pixel outline inside the widget. In a box 100 wide the path
    // runs from 0.5 to 99.5 and the pen, centred on it, covers 0 to 100; without the inset half of
    // the line would be cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, fill_);
    // A fully transparent border means no outline at all, which is how the box of the plain text
    // is drawn.
    if (border_.alpha() > 0) {
      painter.setPen(QPen(border_, 1));
      painter.drawPath(path);
    }
  }

 private:
  QColor border_;
  QColor fill_;
};

QScrollArea* scrolling(QWidget* content) {
  auto* area = new QScrollArea;
  area->setWidget(content);
  // The content follows the width of the viewport, so long texts wrap. That matters because the
  // horizontal bar is switched off and anything wider could not be reached.
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->viewport()->setAutoFillBackground(false);
  // Must come after setWidget, which turns the background filling of its widget on. Done earlier
  // it would be undone, and the content would cover the fill painted by the box around it.
  content->setAutoFillBackground(false);
  return area;
}

QFrame* divider() {
  auto* line = new QFrame;
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: #D9DCE1;"));
  return line;
}

}  // namespace

// ---- StyledTextLabel ----

StyledTextLabel::StyledTextLabel(const StyledText& text, double size, int weight,
                                 Qt::Alignment alignment, QWidget* parent)
    : QLabel(parent), text_(text) {
  // The format is fixed before the text is set, so QLabel does not have to guess from the content
  // whether it holds markup. Together with the interaction flags below, the text can be neither
  // selected nor followed as a link.
  setTextFormat(Qt::RichText);
  setText(toRichText(text_));
  setWordWrap(true);
  setAlignment(alignment | Qt::AlignTop);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setOpenExternalLinks(false);
  setFont(shell::wlaFont(size * shell::SizeScaleService::getSizeScaleFactor(this), weight));
}

// ---- TransactionBody ----

TransactionBody::TransactionBody(const TransactionPanelModel& model, Look look, QWidget* parent)
    : WlaScaled<QWidget>(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const bool dialog = look == Look::dialog;
  // A message that could not be read as a transaction is shown as plain text in a tinted box. This
  // branch returns early, so no rows are built and rowCount_ is not raised.
  if (!model.parsedOk) {
    QColor tint = primaryColor();
    tint.setAlphaF(0.1F);
    auto* box = new Box(Qt::transparent, tint);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(10, 8, 10, 8);
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    auto* label = new StyledTextLabel(model.plainText, 12, 400, Qt::AlignLeft, this);
    label->setObjectName(QStringLiteral("plainText"));
    contentLayout->addWidget(label);
    contentLayout->addStretch();
    boxLayout->addWidget(scrolling(content));
    // The height is fixed and the text scrolls inside it, so a long message cannot push the
    // buttons of the panel out of view.
    box->setFixedHeight(120);
    layout->addWidget(box);
    layout->addStretch();
    return;
  }
  auto* box = new Box(QColor(0xD9, 0xDC, 0xE1), Qt::white);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(12, 10, 12, 10);
  boxLayout->setSpacing(4);
  boxLayout->addWidget(text(model.header, dialog ? 16 : 12, Qt::AlignHCenter, std::nullopt,
                            dialog ? 600 : 500));
  boxLayout->addWidget(text(model.subtitle, 12, Qt::AlignHCenter));
  auto* rows = new QWidget;
  auto* rowsLayout = new QVBoxLayout(rows);
  rowsLayout->setContentsMargins(0, 4, 0, 4);
  rowsLayout->setSpacing(4);
  for (const TransactionRow& row : model.rows) {
    rowsLayout->addWidget(divider());
    // Sizes 10 and 14 count as the standard ones. In the dialog a row with exactly these gets its
    // key enlarged from 10 to 12. A row with 10 and 16 has sizes of its own, so its key stays at
    // 10. The value keeps its given size in either look.
    const bool ownSizes = row.keySize != 10 || row.valueSize != 14;
    const double keySize = dialog && !ownSizes ? 12 : row.keySize;
    auto* key = text(row.key, keySize, Qt::AlignLeft, row.colour, 400);
    key->setObjectName(QStringLiteral("rowKey"));
    auto* value = text(row.value, row.valueSize, Qt::AlignLeft, row.colour, 500);
    value->setObjectName(QStringLiteral("rowValue"));
    rowsLayout->addWidget(key);
    rowsLayout->addWidget(value);
    ++rowCount_;
  }
  // Takes up the spare height, so a few rows stay together at the top instead of being spread over
  // the box.
  rowsLayout->addStretch();
  // Only the rows scroll: header and subtitle stay in place above them, and the stretch factor
  // gives the rows the remaining height.
  boxLayout->addWidget(scrolling(rows), 1);
  layout->addWidget(box, 1);
}

// ---- CountdownLine ----

CountdownLine::CountdownLine(const QString& clockIcon, const QString& label, QWidget* parent)
    : WlaScaled<QWidget>(parent), label_(label) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addStretch();
  layout->addWidget(new shell::WlaSvgImage({.svg = clockIcon, .height = 18, .width = 18}));
  text_ = new QLabel;
  text_->setFont(shell::wlaFont(15 * shell::SizeScaleService::getSizeScaleFactor(this), 500));
  layout->addWidget(text_);
  layout->addStretch();
}

// Replaces the whole line at each tick. With 30 seconds it reads "30", two spaces and the label.
void CountdownLine::setSeconds(int seconds) {
  text_->setText(QString::number(seconds) + QStringLiteral("  ") + label_);
}

QString CountdownLine::text() const { return text_->text(); }

// ---- TransactionDetailsPanel ----

TransactionDetailsPanel::TransactionDetailsPanel(const TransactionPanelModel& model, int timeout,
                                                 const TransactionScreenContent& content,
                                                 TmsBloc& bloc, const platform::Clock* clock,
                                                 QWidget* parent)
    : WlaScaled<QWidget>(parent) {
  setObjectName(QStringLiteral("TransactionDetailsPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(14);
  layout->addWidget(text(content.title, 18, Qt::AlignHCenter, std::nullopt, 600));
  body_ = new TransactionBody(model, TransactionBody::Look::sheet);
  layout->addWidget(body_, 1);
  // Has to exist before the count-down below is started, since each tick writes into it.
  line_ = new CountdownLine(content.clockIcon, content.secondsRemainingLabel, this);
  layout->addWidget(line_);
  // Nothing happens here when the count reaches zero: this panel shows the remaining time but
  // posts no time-out event. TransactionTokenPanel, in contrast, posts EmitTimeout at that point.
  countdown_ = new TransactionCountdown(
      {.seconds = timeout,
       .onTick = [this](int seconds) { line_->setSeconds(seconds); },
       .onFinished = {},
       .clock = clock},
      this);
  TmsBloc* target = &bloc;
  // The count-down is stopped before the event is posted, so the displayed time stands still from
  // the moment of the answer, whatever the bloc does with the event. Accept follows the same
  // order.
  decline_ = lightButton(content.declineLabel, [this, target] {
    countdown_->stop();
    target->add(DeclineTransaction{});
  }, clock, 155);
  accept_ = filledButton(content.acceptLabel, [this, target] {
    countdown_->stop();
    target->add(AcceptTransaction{});
  }, clock, 155);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(decline_, 155);
  buttons->addStretch(18);
  buttons->addWidget(accept_, 155);
  layout->addLayout(buttons);
  countdown_->start();
}

// ---- TransactionStatusPage ----

TransactionStatusPage::TransactionStatusPage(const TransactionStatusContent& content,
                                             TmsBloc& bloc, QWidget* parent)
    : WlaScaled<QWidget>(parent) {
  setObjectName(QStringLiteral("TransactionStatusPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 40, 24, 24);
  layout->setSpacing(16);
  layout->addStretch();
  layout->addWidget(new shell::WlaSvgImage({.svg = content.icon, .height = 70, .width = 70}), 0,
                    Qt::AlignHCenter);
  // The heading is optional; without one no widget is added, so no empty line is left between icon
  // and status.
  if (content.title) layout->addWidget(text(*content.title, 16, Qt::AlignHCenter, std::nullopt, 600));
  layout->addWidget(text(content.status, 14, Qt::AlignHCenter));
  layout->addStretch();
  TmsBloc* target = &bloc;
  // The tap handler holds its own copy of the action and a pointer to the bloc, and refers neither
  // to the page nor to the content passed in, which need not live beyond this constructor.
  std::function<void()> action = content.onButtonPressed;
  button_ = new WlaPrimaryButton({.label = content.buttonText,
                                  .backgroundColor = primaryColor(),
                                  .labelColor = Qt::white,
                                  .width = std::numeric_limits<double>::infinity(),
                                  .onTap =
                                      [target, action] {
                                        // The transaction is reported as completed before the
                                        // action leaves the page. With no action set, the tap only
                                        // posts the event.
                                        target->add(TransactionCompleted{});
                                        if (action) action();
                                      }});
  layout->addWidget(button_);
}

// ---- DisplayMessagePanel ----

DisplayMessagePanel::DisplayMessagePanel(const QString& messageText,
                                         const TransactionScreenContent& content,
                                         std::function<void()> onClose,
                                         const platform::Clock* clock, QWidget* parent)
    : WlaScaled<QWidget>(parent), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("DisplayMessagePanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(14);
  // An unreadable message gives no value. The panel then shows the error texts with the Close
  // button alone: no QR code and no count-down, so it does not close by itself.
  const std::optional<DisplayMessageContent> message =
      TransactionJsonParser::readDisplayMessage(messageText);
  if (!message) {
    layout->addStretch();
    layout->addWidget(text(content.unreadableMessageTitle, 18, Qt::AlignHCenter, std::nullopt, 600));
    layout->addWidget(text(content.unreadableMessageText, 14, Qt::AlignHCenter));
    layout->addStretch();
  } else {
    layout->addWidget(text(message->title, 18, Qt::AlignHCenter, std::nullopt, 600));
    // The QR code and the text below it carry the same nonce, so it can be scanned or read off the
    // screen.
    qr_ = new QRCodeWidget(message->nonce, 140);
    layout->addWidget(qr_, 0, Qt::AlignHCenter);
    auto* nonce = new StyledTextLabel({StyledRun{message->nonce, false}}, 18, 800, Qt::AlignLeft, this);
    nonce->setObjectName(QStringLiteral("nonceText"));
    layout->addWidget(nonce);
    layout->addWidget(text(message->instruction, 14, Qt::AlignHCenter));
    layout->addStretch();
    auto* line = new CountdownLine(content.clockIcon, content.secondsRemainingLabel, this);
    layout->addWidget(line);
    countdown_ = new TransactionCountdown(
        {.seconds = message->timeout,
         .onTick = [line](int seconds) { line->setSeconds(seconds); },
         .onFinished = [this] { close(); },
         .clock = clock},
        this);
  }
  close_ = filledButton(content.closeLabel, [this] { close(); }, clock);
  layout->addWidget(close_);
  // Started only after the Close button has been built. For an unreadable message there is no
  // count-down to start.
  if (countdown_ != nullptr) countdown_->start();
}

// Runs once, whether the tap or the end of the count-down comes first. The flag is set before
// onClose_ is called, so a callback that leads back here finds the panel closed and is not called
// a second time.
void DisplayMessagePanel::close() {
  if (closed_) return;
  closed_ = true;
  if (countdown_ != nullptr) countdown_->stop();
  if (onClose_) onClose_();
}

// ---- TransactionTokenPanel ----

TransactionTokenPanel::TransactionTokenPanel(TmsBloc& bloc, std::optional<int> timeout,
                                             const TransactionTokenPanelContent& content,
                                             const TransactionPanelModel& model,
                                             const platform::Clock* clock, QWidget* parent)
    : WlaScaled<QWidget>(parent), bloc_(bloc), content_(content) {
  setObjectName(QStringLiteral("TransactionTokenPanel"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  // Transaction and popup are two pages in the same outer layout, of which one is hidden. Changing
  // between them keeps the panel on its route, so the result appears in the dialog that is already
  // open.
  panel_ = new QWidget;
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(18, 18, 18, 18);
  layout->setSpacing(12);
  countdownText_ = new QLabel;
  countdownText_->setObjectName(QStringLiteral("expiringIn"));
  countdownText_->setAlignment(Qt::AlignHCenter);
  countdownText_->setFont(shell::wlaFont(14 * shell::SizeScaleService::getSizeScaleFactor(this), 500));
  layout->addWidget(countdownText_);
  layout->addWidget(new TransactionBody(model, TransactionBody::Look::dialog), 1);
  decline_ = lightButton(content.declineLabel, [this] { answer(DeclineTransaction{}); }, clock);
  accept_ = filledButton(content.acceptLabel, [this] { answer(AcceptTransaction{}); }, clock);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addWidget(decline_, 1);
  buttons->addWidget(accept_, 1);
  layout->addLayout(buttons);
  outer->addWidget(panel_);

  popup_ = new QWidget;
  auto* popupLayout = new QVBoxLayout(popup_);
  popupLayout->setContentsMargins(24, 24, 24, 20);
  popupLayout->setSpacing(12);
  popupTitle_ = new QLabel;
  popupTitle_->setAlignment(Qt::AlignHCenter);
  popupTitle_->setFont(shell::wlaFont(16 * shell::SizeScaleService::getSizeScaleFactor(this), 600));
  popupLayout->addWidget(popupTitle_);
  auto* popupMessage = new QLabel;
  popupMessage->setObjectName(QStringLiteral("popupMessage"));
  popupMessage->setAlignment(Qt::AlignHCenter);
  popupMessage->setWordWrap(true);
  popupMessage->setFont(shell::wlaFont(16 * shell::SizeScaleService::getSizeScaleFactor(this), 400));
  popupLayout->addWidget(popupMessage);
  popupLayout->addSpacing(8);
  // Without a dialog route around the panel the closing step is skipped. If the bloc has been
  // closed meanwhile, the event is dropped with a debug line instead of being added.
  ok_ = filledButton(content.okLabel, [this] {
    // Closing the dialog first, then completing: the next panel may follow at once.
    if (auto* route = shell::DialogRoute::of(this)) route->close();
    if (bloc_.isClosed()) {
      qDebug() << "State error on TmsBloc, could not add event \"TransactionCompleted\"";
      return;
    }
    bloc_.add(TransactionCompleted{});
  }, clock);
  popupLayout->addWidget(ok_);
  outer->addWidget(popup_);
  popup_->hide();

  // A missing timeout counts as 0 seconds. When time runs out the panel only posts EmitTimeout;
  // the popup appears once the bloc answers with the TransactionTimeout state.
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
  // Listening starts before the current state is read, so no change falls in between. Applying
  // that state by hand lets a panel built after the transaction has ended open directly on its
  // popup.
  states_ = bloc_.listen([this](const TmsState& state) { onState(state); });
  onState(bloc_.state());
  // The count-down runs only for a transaction that still waits for its answer.
  if (std::holds_alternative<TransactionReceived>(bloc_.state())) countdown_->start();
}

void TransactionTokenPanel::answer(TmsEvent event) {
  // The user has answered: the count-down no longer decides, the engine's end does.
  countdown_->stop();
  // Both buttons are disabled before the event goes out, so a quick second tap cannot send the
  // opposite answer after the first.
  setAnswerable(false);
  bloc_.add(std::move(event));
}

void TransactionTokenPanel::setAnswerable(bool answerable) {
  accept_->setDisabled(!answerable);
  decline_->setDisabled(!answerable);
}

// Stopping the count-down first keeps a late EmitTimeout from following a result that is already
// on the screen.
void TransactionTokenPanel::showPopup(const QString& title, const QString& message) {
  countdown_->stop();
  setAnswerable(false);
  popupTitle_->setText(title);
  // Found by the object name given in the constructor. The two names must stay the same, because
  // the result of the search is used without a check.
  popup_->findChild<QLabel*>(QStringLiteral("popupMessage"))->setText(message);
  panel_->hide();
  popup_->show();
  // A popup is as high as its texts, not as the transaction it replaces.
  setProperty(kCompactProperty, true);
  updateGeometry();
  // TransactionDialogCard reads the compact property in its own sizeHint, so the card has to
  // announce a changed size as well as this panel. Otherwise the layout around it could keep the
  // old height, 80 % of the window.
  if (parentWidget() != nullptr) parentWidget()->updateGeometry();
}

// The four end states each bring up the popup with their own texts; every other state only decides
// whether the buttons work. Once the popup is on screen the count-down is stopped, so a further
// TransactionReceived leaves them disabled.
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
    setAnswerable(std::holds_alternative<TransactionReceived>(state) && countdown_ != nullptr &&
                  (countdown_->isRunning() || !popup_->isVisible()));
  }
}

QString TransactionTokenPanel::countdownText() const { return countdownText_->text(); }

// Asks isHidden, not isVisible: it tells whether the popup itself was hidden, so the title is also
// right while the surrounding dialog is not yet on the screen.
QString TransactionTokenPanel::popupTitle() const {
  return popup_->isHidden() ? QString() : popupTitle_->text();
}

}  // namespace rododez::transactions
