/*
 * Ties a repeating opacity animation to the widget's visibility: showing starts it and hiding
 * stops it. Each new value is stored and a repaint requested, and paintEvent draws the bar at the
 * stored opacity.
 */
#include "kit/inputs/wla_blinking_cursor_widget.h"

#include <QFontMetrics>
#include <QPainter>

namespace rododez::kit {

WlaBlinkingCursorWidget::WlaBlinkingCursorWidget(QWidget* parent)
    : QWidget(parent), animation_(new QVariantAnimation(this)) {
  animation_->setDuration(1000);
  animation_->setStartValue(0.0);
  // The middle key makes one loop rise and fall: opacity is 0.5 at 250 ms, 1 at 500 ms and 0.5
  // again at 750 ms. Equal ends let the loops join without a jump.
  animation_->setKeyValueAt(0.5, 1.0);
  animation_->setEndValue(0.0);
  animation_->setLoopCount(-1);
  QObject::connect(animation_, &QVariantAnimation::valueChanged, this,
                   [this](const QVariant& value) {
                     opacity_ = value.toDouble();
                     update();
                   });
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize WlaBlinkingCursorWidget::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(u'|') + 1, metrics.height()};
}

void WlaBlinkingCursorWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  animation_->start();
}

void WlaBlinkingCursorWidget::hideEvent(QHideEvent* event) {
  animation_->stop();
  QWidget::hideEvent(event);
}

void WlaBlinkingCursorWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setOpacity(opacity_);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("|"));
}

}  // namespace rododez::kit
