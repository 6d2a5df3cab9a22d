/*
 * Gives the line edit no frame and a transparent base, so the box drawn by paintEvent shows behind
 * it. The edit's focus events arrive through the event filter, which runs focusChanged() and then
 * asks for a repaint with the subclass's borderColor(). The height is fixed by applyScale() and
 * follows both the text scale and the widget's own scale.
 */
#include "kit/inputs/wla_input_frame.h"

#include <QEvent>
#include <QPainter>

#include "kit/scale/size_scale_service.h"
#include "kit/utils/wla_colors.h"
#include "kit/utils/wla_font.h"

namespace rododez::kit {
namespace {

constexpr double kHeight = 40;
constexpr double kRadius = 8;
constexpr double kTextSize = 14;

}  // namespace

WlaInputFrame::WlaInputFrame(QWidget* parent)
    : WlaScaled<QWidget>(parent), edit_(new QLineEdit(this)) {
  edit_->setFrame(false);
  edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
  edit_->setFont(wlaFont(kTextSize, 400));
  QPalette palette = edit_->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, wla_colors::color(wla_colors::kInputText));
  edit_->setPalette(palette);
  edit_->installEventFilter(this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WlaInputFrame::setHintColor(const QColor& color) {
  QPalette palette = edit_->palette();
  palette.setColor(QPalette::PlaceholderText, color);
  edit_->setPalette(palette);
}

int WlaInputFrame::boxHeight() const {
  // At a text scale of 1.5 and a widget scale of 1 the box is 40 * 1.5 = 60 high.
  return qRound(kHeight * SizeScaleService::getTextScaleFactor() * scale());
}

void WlaInputFrame::applyScale() { setFixedHeight(boxHeight()); }

QSize WlaInputFrame::sizeHint() const { return {200, boxHeight()}; }
QSize WlaInputFrame::minimumSizeHint() const { return {40, boxHeight()}; }

void WlaInputFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(borderColor(), 1));
  painter.setBrush(fill_ ? QBrush(*fill_) : QBrush(Qt::NoBrush));
  // The pen is centred on the path, so half a pixel of inset keeps the 1-wide border inside the
  // widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

bool WlaInputFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    focusChanged();
    update();
  }
  return WlaScaled<QWidget>::eventFilter(watched, event);
}

}  // namespace rododez::kit
