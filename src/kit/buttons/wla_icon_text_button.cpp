/*
 * Draws a flat button from an SVG icon and an underlined label, both in the kit's green, and runs
 * the callback on a click or an accessibility activation. The mouse handlers only keep two flags
 * and ask for a repaint; paintEvent turns the flags into a background, with a press winning over a
 * hover. Measuring and painting share labelFont(), so the width reserved by sizeHint() matches the
 * text that is drawn.
 */
#include "kit/buttons/wla_icon_text_button.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include "kit/images/wla_svg_image.h"
#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_colors.h"
#include "kit/utils/wla_font.h"

namespace rododez::kit {
namespace {

constexpr double kIconSize = 24;
constexpr double kLabelSize = 15;
constexpr double kShadowLift = 3;  // the visible label sits this far above its underline
constexpr double kUnderline = 2;
constexpr double kPadding = 8;  // a flat text button's own padding and icon gap
constexpr double kMinHeight = 40;

}  // namespace

WlaIconTextButton::WlaIconTextButton(Params params, QWidget* parent)
    : WlaScaled<QWidget>(parent),
      onTap_(std::move(params.onTap)),
      label_(params.label),
      icon_(params.svg.toUtf8()) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Activation calls the callback directly and does not go through the pressed state.
  makeAccessibleControl(this, {.role = QAccessible::Button, .name = label_, .activate = [this] {
                                 if (onTap_) onTap_();
                               }});
}

QFont WlaIconTextButton::labelFont() const { return wlaFont(scaled(kLabelSize), 600); }

void WlaIconTextButton::setLabel(const QString& label) {
  if (label == label_) return;
  label_ = label;
  setAccessibleName(label_);
  updateGeometry();
  update();
}

QSize WlaIconTextButton::sizeHint() const {
  const QFontMetricsF metrics(labelFont());
  // The paddings are not scaled. With a 24-pixel icon and a label 100 wide: 8 + 24 + 8 + 100 + 8 =
  // 148.
  const double width =
      kPadding + scaled(kIconSize) + kPadding + metrics.horizontalAdvance(label_) + kPadding;
  // The minimum of 40 is unscaled too, so the content decides the height only once it grows past
  // that.
  const double height = qMax(kMinHeight, qMax(scaled(kIconSize), metrics.height() + kShadowLift));
  return {qCeil(width), qCeil(height)};
}

void WlaIconTextButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (pressed_) {
    painter.fillRect(rect(), wla_colors::color(wla_colors::kIconTextButtonPressed));
  } else if (hovered_) {
    painter.fillRect(rect(), wla_colors::color(wla_colors::kIconTextButtonHovered));
  }
  const QColor green = wla_colors::color(wla_colors::kPrimaryGreen);
  const double iconSize = scaled(kIconSize);
  const QRectF iconBox(kPadding, (height() - iconSize) / 2, iconSize, iconSize);
  WlaSvgImage::paintSvg(painter, icon_, iconBox, green);

  const QFont font = labelFont();
  const QFontMetricsF metrics(font);
  const double textX = iconBox.right() + kPadding;
  // The line of text is centred, then moved down by half the lift: the label, drawn 3 higher, ends
  // up 1.5 above the centred position.
  const double baseline = (height() - metrics.height()) / 2 + metrics.ascent() + kShadowLift / 2;
  painter.setFont(font);
  painter.setPen(green);
  // The text itself is transparent; its sharp shadow, lifted by 3 pixels, is what shows.
  painter.drawText(QPointF(textX, baseline - kShadowLift), label_);
  // This is the middle of the underline; the rectangle below takes the half thickness off again,
  // so its top edge lies underlinePos() below the baseline.
  const double underlineY = baseline + metrics.underlinePos() + kUnderline / 2;
  painter.fillRect(
      QRectF(textX, underlineY - kUnderline / 2, metrics.horizontalAdvance(label_), kUnderline),
      green);
}

void WlaIconTextButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = true;
  update();
}

void WlaIconTextButton::mouseReleaseEvent(QMouseEvent* event) {
  // The flag is cleared before the callback runs. Qt sends the release to the widget that took the
  // press, even when the pointer has left it, so the position check lets the user cancel by
  // dragging away.
  const bool wasPressed = std::exchange(pressed_, false);
  update();
  if (wasPressed && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

void WlaIconTextButton::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void WlaIconTextButton::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

}  // namespace rododez::kit
