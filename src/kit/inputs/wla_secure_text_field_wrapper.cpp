/*
 * Builds a framed PIN input from a secure field, an overlay that can draw the held characters in
 * clear, a blinking cursor and a show/hide icon. The wrapper owns the held characters, the
 * provider and the focus request, and gives the field pointers to them. Provider notifications
 * lead to render(), which sets overlay, cursor and icon from the provider's state. Focus changes,
 * arrow keys and resizes happen on child widgets, so an event filter catches them here.
 */
#include "kit/inputs/wla_secure_text_field_wrapper.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include "kit/buttons/wla_icon_button.h"
#include "kit/inputs/wla_blinking_cursor_widget.h"
#include "kit/inputs/wla_reveal_overlay.h"
#include "kit/scale/size_scale_service.h"
#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_accessible_texts.h"
#include "kit/utils/wla_colors.h"

namespace rododez::kit {
namespace {

constexpr double kWrapperHeight = 40;
constexpr double kWrapperRadius = 10;
constexpr double kFocusedBorder = 2;
constexpr int kGap = 5;
constexpr double kWrapperIconSize = 30;
constexpr int kIconRightMargin = 10;
constexpr int kRevealLead = 8;
constexpr int kRevealLift = 3;

}  // namespace

WlaSecureTextFieldWrapper::WlaSecureTextFieldWrapper(Params params, QWidget* parent)
    : WlaScaled<QWidget>(parent), params_(std::move(params)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kGap, 0, 0, 0);
  row->setSpacing(0);
  addInputArea(*row);
  addShowButton(*row);
  // Subscribed only after both add methods have run, since render() uses reveal_, cursor_ and
  // icon_, which are unset until then.
  providerListener_ = provider_.addListener([this] { render(); });
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  applyScale();
  render();
}

void WlaSecureTextFieldWrapper::addInputArea(QHBoxLayout& row) {
  inputArea_ = new QWidget(this);
  field_ = new WlaSecureTextField({.maxLength = kMaxLength,
                                   .onSubmitted = params_.onSubmitted,
                                   .onChanged = params_.onChanged,
                                   .provider = &provider_,
                                   .hintText = params_.hintText,
                                   .autofocus = params_.autofocus,
                                   .wired = true,
                                   .heldCharacters = &held_,
                                   .focusRequest = &focusRequest_},
                                  inputArea_);
  if (!params_.accessibleName.isEmpty()) field_->setAccessibleName(params_.accessibleName);
  field_->installEventFilter(this);
  // The held characters are drawn one text for the moment of drawing, overwritten right after.
  reveal_ = new WlaRevealOverlay(
      field_, {.text = [this] { return held_.join(QString()); }, .lead = kRevealLead}, inputArea_);
  inputArea_->installEventFilter(this);
  cursor_ = new WlaBlinkingCursorWidget(reveal_);
  row.addWidget(inputArea_, 1);
  row.addSpacing(kGap);
}

void WlaSecureTextFieldWrapper::addShowButton(QHBoxLayout& row) {
  icon_ = new WlaIconButton({.svg = params_.showIcon,
                             .tint = wla_colors::color(wla_colors::kPrimaryGreen),
                             .height = kWrapperIconSize,
                             .width = kWrapperIconSize,
                             .onTap =
                                 [this] {
                                   provider_.toggleTextField();
                                   // The field takes the focus on a change of this value. It is
                                   // still true after an earlier tap, so setting true alone would
                                   // change nothing the second time; going through false gives a
                                   // change on each tap.
                                   focusRequest_.setValue(false);
                                   focusRequest_.setValue(true);
                                 }},
                            this);
  markRevealToggle(icon_);
  row.addWidget(icon_, 0, Qt::AlignVCenter);
  row.addSpacing(kIconRightMargin);
}

WlaSecureTextFieldWrapper::~WlaSecureTextFieldWrapper() {
  // Cancelled first, so that no provider notification can run render() while the widget is being
  // torn down.
  providerListener_.cancel();
  for (QString& text : held_) text.fill(QChar(u'\0'));
}

QString WlaSecureTextFieldWrapper::revealedText() const { return reveal_->revealedText(); }

QSize WlaSecureTextFieldWrapper::sizeHint() const {
  return {240, qRound(kWrapperHeight * SizeScaleService::getTextScaleFactor())};
}

void WlaSecureTextFieldWrapper::applyScale() {
  setFixedHeight(qRound(kWrapperHeight * SizeScaleService::getTextScaleFactor()));
}

// Brings the children in line with the provider's state. Showing or hiding the icon changes the
// width left for the input area, whose resize calls this again; the second pass sets the same
// visibility, so it settles.
void WlaSecureTextFieldWrapper::render() {
  const bool reveal = provider_.showText();
  reveal_->setRevealed(reveal);
  cursor_->setVisible(reveal && provider_.hasFocus());
  icon_->setVisible(provider_.hasText());
  icon_->setSvg(reveal ? params_.hideIcon : params_.showIcon);
  icon_->setAccessibleName(
      wlaAccessibleText(reveal ? WlaAccessibleText::hide : WlaAccessibleText::show));
  if (reveal) {
    cursor_->move(reveal_->textEnd(), (reveal_->height() - cursor_->sizeHint().height()) / 2);
    cursor_->resize(cursor_->sizeHint());
  }
}

void WlaSecureTextFieldWrapper::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Every field keeps its green outline, which stands out from the page as an input's edge must;
  // the field being typed into shows it by a border twice as wide, grown inwards.
  const bool focused = field_->hasFocus();
  const double width = focused ? kFocusedBorder : 1;
  painter.setPen(QPen(wla_colors::color(wla_colors::kPrimaryGreen), width));
  painter.setBrush(Qt::NoBrush);
  // A stroke is centred on its path, so moving in by half its width keeps it inside the widget:
  // 0.5 for the thin outline, 1 for the focused one.
  const double inset = width / 2;
  painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kWrapperRadius,
                          kWrapperRadius);
}

bool WlaSecureTextFieldWrapper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ &&
      (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    // This widget paints the frame, but the look depends on the field's focus, so the child's
    // focus events must ask for the repaint. The event itself still goes on to the field.
    update();
  }
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_Left:
      case Qt::Key_Right: return true;  // the caret cannot be moved
      default: break;
    }
  }
  if (watched == inputArea_ && event->type() == QEvent::Resize) {
    field_->setGeometry(inputArea_->rect());
    // The overlay starts 3 pixels higher but keeps the same bottom edge: an area of 200 x 40 gives
    // y = -3 and height 43. The cursor is centred in that height, so render() must follow.
    reveal_->setGeometry(
        QRect(0, -kRevealLift, inputArea_->width(), inputArea_->height() + kRevealLift));
    render();
  }
  return WlaScaled<QWidget>::eventFilter(watched, event);
}

}  // namespace rododez::kit
