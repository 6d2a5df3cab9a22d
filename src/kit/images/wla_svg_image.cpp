/*
 * Sizes and paints an SVG document held as text. The requested sides and the document's own
 * proportions give sizeHint(), to which applyScale() fixes the widget. Drawing goes through the
 * static paintSvg(), which works on any painter and renderer, so other controls can draw icons
 * without a child widget.
 */
#include "kit/images/wla_svg_image.h"

#include <QImage>
#include <QPainter>
#include <QtMath>

namespace rododez::kit {

WlaSvgImage::WlaSvgImage(const Params& params, QWidget* parent)
    : WlaScaled<QWidget>(parent), tint_(params.tint), height_(params.height), width_(params.width) {
  setSvg(params.svg);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void WlaSvgImage::setSvg(const QString& svg) {
  svg_ = svg;
  // The byte array overload parses the document itself; a QString would be taken for a file name.
  renderer_.load(svg.toUtf8());
  updateGeometry();
  update();
}

void WlaSvgImage::setTint(std::optional<QColor> tint) {
  tint_ = tint;
  update();
}

void WlaSvgImage::applyScale() { setFixedSize(sizeHint()); }

QSize WlaSvgImage::sizeHint() const {
  const QSizeF own = renderer_.isValid() ? QSizeF(renderer_.defaultSize()) : QSizeF(0, 0);
  // Supplies the missing side when only one is given: a 48 x 24 document with height 30 becomes 60
  // x 30 at scale 1. An invalid document counts as square.
  const double aspect = own.height() > 0 ? own.width() / own.height() : 1.0;
  double width = own.width();
  double height = own.height();
  if (width_ && height_) {
    width = scaled(*width_);
    height = scaled(*height_);
  } else if (height_) {
    height = scaled(*height_);
    width = height * aspect;
  } else if (width_) {
    width = scaled(*width_);
    height = aspect > 0 ? width / aspect : width;
  }
  return {qRound(width), qRound(height)};
}

void WlaSvgImage::paintSvg(QPainter& painter, QSvgRenderer& renderer, const QRectF& box,
                           const std::optional<QColor>& tint) {
  if (!renderer.isValid() || box.isEmpty()) return;
  QSizeF own = renderer.viewBoxF().size();
  if (own.isEmpty()) own = QSizeF(renderer.defaultSize());
  // A 48 x 24 drawing in a 24 x 24 box is fitted to 24 x 12 and starts 6 below the top.
  const QSizeF fitted = own.scaled(box.size(), Qt::KeepAspectRatio);
  const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
  painter.save();
  painter.setClipRect(box);
  if (!tint) {
    renderer.render(&painter, target);
  } else {
    // The buffer is made in device pixels to stay sharp: at ratio 2 a 24 x 24 box gets 48 x 48
    // pixels.
    const qreal ratio = painter.device()->devicePixelRatioF();
    QImage image((box.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
      // The inner block ends this painter before the image is drawn.
      QPainter imagePainter(&image);
      imagePainter.setRenderHint(QPainter::Antialiasing);
      renderer.render(&imagePainter, target.translated(-box.topLeft()));
      // The fill keeps the alpha already in the image, so smooth edges stay smooth and empty
      // pixels stay clear.
      imagePainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
      imagePainter.fillRect(QRectF(QPointF(0, 0), box.size()), *tint);
    }
    painter.drawImage(box.topLeft(), image);
  }
  painter.restore();
}

void WlaSvgImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintSvg(painter, renderer_, QRectF(rect()), tint_);
}

}  // namespace rododez::kit
