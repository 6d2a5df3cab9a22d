/*
 * Implements the kit's filled and outlined buttons, which paint themselves and bring their input
 * together in a tap() of their own, where a tap lock decides whether the callback runs. A mouse
 * press only sets a flag; the release consumes it and taps if the pointer is still inside. The
 * filled button also answers keys, can take the focus when first shown, and copies its own
 * disabled state from Qt into params_.disabled, which selects its colours and cursor. The outlined
 * button has a fixed size and wraps its label instead of growing.
 */
#include "kit/buttons/wla_primary_button.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QtMath>
#include <cmath>

#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_colors.h"
#include "kit/utils/wla_font.h"

namespace rododez::kit {
namespace {

constexpr double kButtonRadius = 8;
constexpr double kPrimaryHeight = 50;
constexpr double kPrimaryPadding = 15;
constexpr int kLabelWeight = 500;
constexpr double kOutlineWidth = 140;
constexpr double kOutlineHeight = 45;
constexpr double kOutlinePadding = 2;
constexpr double kOutlineBorderWidth = 1;
constexpr double kOutlineLabelSize = 11;
constexpr double kRingInset = 3;

}  // namespace

// The lock reads its clock from the member, since the parameter has been moved from by then. This
// relies on params_ being declared before lock_.
WlaPrimaryButton::WlaPrimaryButton(Params params, QWidget* parent)
    : WlaScaled<QWidget>(parent), params_(std::move(params)), lock_(params_.clock) {
  // The kit's green ring would vanish on a green fill: the ring takes the label's colour, drawn
  // inside the fill and clear of a border.
  makeAccessibleControl(
      this, {.role = QAccessible::Button,
             .name = params_.label,
             .activate = [this] { tap(); },
             .isEnabled = [this] { return isEnabled(); },
             .ringColor = [this] { return currentLabelColor(); },
             .ringInset = kRingInset + (params_.borderColor ? params_.borderWidth : 0)});
  // Qt gives a disabled widget neither the focus nor a key or a tap.
  setFocusPolicy(Qt::StrongFocus);
  // Disabling here already runs changeEvent(), which reads and writes params_. Enabling a button
  // that is already enabled sends no event, so the cursor is also set here.
  setEnabled(!params_.disabled);
  setCursor(params_.disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
  // Three cases: no width gives the label's natural width, a finite one a fixed scaled width, and
  // infinity lets the layout stretch the button.
  const bool fullWidth = params_.width && std::isinf(*params_.width);
  setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void WlaPrimaryButton::setLabel(const QString& label) {
  params_.label = label;
  setAccessibleName(label);
  updateGeometry();
  update();
}

// The flag has to be renewed before the repaint, because both colour getters read it rather than
// isEnabled().
void WlaPrimaryButton::changeEvent(QEvent* event) {
  WlaScaled<QWidget>::changeEvent(event);
  if (event->type() != QEvent::EnabledChange) return;
  // Disabled itself, not only as part of a disabled parent.
  params_.disabled = testAttribute(Qt::WA_ForceDisabled);
  setCursor(params_.disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
  update();
}

bool WlaPrimaryButton::focusNextPrevChild(bool next) {
  // Qt hands the focus of a control it disables on to the next control, which may be one whose
  // press cannot be taken back (logout), with the customer's next Return meant for this button.
  // The focus stays where the button is, on what holds it.
  if (!isEnabled() && window()->focusWidget() == this && parentWidget() != nullptr) {
    // Returning true reports the focus as moved, so the usual step along the tab order is skipped.
    // An enabled button, or one without a parent, takes the normal path below.
    parentWidget()->setFocus(Qt::OtherFocusReason);
    return true;
  }
  return WlaScaled<QWidget>::focusNextPrevChild(next);
}

QColor WlaPrimaryButton::currentBackground() const {
  return params_.disabled ? wla_colors::color(wla_colors::kDisabledButtonBackground)
                          : params_.backgroundColor;
}

QColor WlaPrimaryButton::currentLabelColor() const {
  return params_.disabled ? wla_colors::color(wla_colors::kDisabledButtonLabel)
                          : params_.labelColor;
}

void WlaPrimaryButton::applyScale() { setFixedHeight(scaledInt(kPrimaryHeight)); }

QSize WlaPrimaryButton::sizeHint() const {
  const int height = scaledInt(kPrimaryHeight);
  if (params_.width && std::isfinite(*params_.width)) return {scaledInt(*params_.width), height};
  const QFontMetricsF metrics(wlaFont(scaled(params_.labelSize), kLabelWeight));
  // At scale 1 a label 100 wide gives 100 + 2 * 15 = 130. Rounding up keeps the text box at least
  // as wide as the label, so a fraction of a pixel does not cause an ellipsis.
  return {qCeil(metrics.horizontalAdvance(params_.label) + 2 * scaled(kPrimaryPadding)), height};
}

QSize WlaPrimaryButton::minimumSizeHint() const {
  // A full-width button may be squeezed by its layout to any width; paintEvent() then shortens the
  // label.
  if (params_.width && std::isinf(*params_.width)) return {0, scaledInt(kPrimaryHeight)};
  return sizeHint();
}

void WlaPrimaryButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool bordered = params_.borderColor.has_value();
  // A pen is centred on the outline it draws, so half of it would fall outside the widget. A
  // border of 2 moves the box in by 1 and then covers exactly the outer 2 pixels.
  const double inset = bordered ? params_.borderWidth / 2 : 0;
  const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  painter.setBrush(currentBackground());
  if (bordered) {
    painter.setPen(QPen(*params_.borderColor, params_.borderWidth));
  } else {
    painter.setPen(Qt::NoPen);
  }
  painter.drawRoundedRect(box, kButtonRadius, kButtonRadius);

  const QFont font = wlaFont(scaled(params_.labelSize), kLabelWeight);
  const QFontMetricsF metrics(font);
  const double padding = scaled(kPrimaryPadding);
  const QRectF textBox = QRectF(rect()).adjusted(padding, 0, -padding, 0);
  painter.setFont(font);
  painter.setPen(currentLabelColor());
  painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine,
                   metrics.elidedText(params_.label, Qt::ElideRight, textBox.width()));
}

void WlaPrimaryButton::mousePressEvent(QMouseEvent* event) {
  // Assigned on every press, so pressing another mouse button while the left one is held cancels
  // the click.
  pressed_ = isEnabled() && event->button() == Qt::LeftButton;
}

void WlaPrimaryButton::mouseReleaseEvent(QMouseEvent* event) {
  // The exchange comes first in the condition, so the flag is cleared even when the release lands
  // outside.
  if (std::exchange(pressed_, false) && rect().contains(event->position().toPoint())) tap();
}

void WlaPrimaryButton::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (isEnabled() && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
    tap();
    return;
  }
  WlaScaled<QWidget>::keyPressEvent(event);
}

void WlaPrimaryButton::showEvent(QShowEvent* event) {
  WlaScaled<QWidget>::showEvent(event);
  // The exchange comes last, so the single autofocus is used up only by a show with the button
  // enabled. Later shows leave the focus where the user put it.
  if (params_.autofocus && isEnabled() && !std::exchange(autofocusDone_, true)) setFocus();
}

void WlaPrimaryButton::tap() {
  // The enabled check comes before the lock, so a refused tap on a disabled button never reaches
  // it.
  if (!isEnabled() || !lock_.tryAccept()) return;
  if (params_.onTap) params_.onTap();
}

WlaOutlineButton::WlaOutlineButton(Params params, QWidget* parent)
    : WlaScaled<QWidget>(parent), params_(std::move(params)), lock_(params_.clock) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The ring is drawn inside the green border, clear of it: on the border itself it would only
  // thicken a line of its own colour, and the focus could not be told from the plain button.
  makeAccessibleControl(this, {.role = QAccessible::Button,
                               .name = params_.label,
                               .activate = [this] { tap(); },
                               .ringInset = kRingInset + kOutlineBorderWidth});
}

void WlaOutlineButton::tap() {
  if (lock_.tryAccept() && params_.onTap) params_.onTap();
}

void WlaOutlineButton::applyScale() { setFixedSize(sizeHint()); }

void WlaOutlineButton::setLabel(const QString& label) {
  params_.label = label;
  setAccessibleName(label);
  updateGeometry();
  update();
}

// The size ignores the label: a longer text wraps into more lines and, if they do not fit, is
// clipped when painted.
QSize WlaOutlineButton::sizeHint() const {
  return {scaledInt(kOutlineWidth), scaledInt(kOutlineHeight)};
}

void WlaOutlineButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor green = wla_colors::color(wla_colors::kPrimaryGreen);
  painter.setPen(QPen(green, kOutlineBorderWidth));
  painter.setBrush(Qt::NoBrush);
  const double half = kOutlineBorderWidth / 2;
  painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kButtonRadius,
                          kButtonRadius);

  // Lines start-aligned; the block of lines is centred in the button.
  const QFont font = wlaFont(scaled(kOutlineLabelSize), 500);
  const QRectF inner =
      QRectF(rect()).adjusted(kOutlinePadding, kOutlinePadding, -kOutlinePadding, -kOutlinePadding);
  // The lines are laid out by hand because the size of the whole block must be known before it can
  // be centred.
  QTextLayout layout(params_.label, font);
  layout.beginLayout();
  // After the loop y is the height of the block and widest the natural width of its longest line.
  qreal y = 0;
  qreal widest = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(inner.width());
    line.setPosition(QPointF(0, y));
    y += line.height();
    widest = qMax(widest, line.naturalTextWidth());
  }
  layout.endLayout();
  painter.setPen(green);
  // At scale 1 the inner box is 136 x 41 and starts at 2, 2. A block 100 wide and 28 high is then
  // drawn at x = 2 + 18 = 20 and y = 2 + 6.5 = 8.5.
  const QPointF origin(inner.left() + (inner.width() - widest) / 2,
                       inner.top() + (inner.height() - y) / 2);
  // A block higher than the inner box gets an origin above it; the clip then cuts equally at top
  // and bottom and keeps the text off the border.
  painter.setClipRect(inner);
  layout.draw(&painter, origin);
}

void WlaOutlineButton::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
}

void WlaOutlineButton::mouseReleaseEvent(QMouseEvent* event) {
  if (!std::exchange(pressed_, false) || !rect().contains(event->position().toPoint())) return;
  tap();
}

}  // namespace rododez::kit
