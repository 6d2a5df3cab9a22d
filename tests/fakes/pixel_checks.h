#pragma once
// Checks of a screenshot that hold whatever fonts the machine renders with: the colour at points
// no text covers (a background at a known place, a control's fill beside its label), within a
// small tolerance for anti-aliasing and blending.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>

// A test takes them all with `using namespace rododez::testing::pixels;`.
namespace rododez::testing::pixels {

// The colour of `image` at `point` is `expected`, each channel within `tolerance`.
inline ::testing::AssertionResult colourAt(const QImage& image, QPoint point, QRgb expected,
                                           int tolerance = 4) {
  if (!image.rect().contains(point)) {
    return ::testing::AssertionFailure()
           << "(" << point.x() << ", " << point.y() << ") lies outside the " << image.width()
           << " x " << image.height() << " image";
  }
  const QColor actual = image.pixelColor(point);
  const QColor wanted = QColor::fromRgb(expected);
  if (std::abs(actual.red() - wanted.red()) <= tolerance &&
      std::abs(actual.green() - wanted.green()) <= tolerance &&
      std::abs(actual.blue() - wanted.blue()) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "at (" << point.x() << ", " << point.y() << ") the colour is "
         << actual.name().toStdString() << ", not " << wanted.name().toStdString();
}

// The same colour at every one of `points`.
inline ::testing::AssertionResult colourAt(const QImage& image,
                                           std::initializer_list<QPoint> points, QRgb expected,
                                           int tolerance = 4) {
  for (const QPoint point : points) {
    auto result = colourAt(image, point, expected, tolerance);
    if (!result) return result;
  }
  return ::testing::AssertionSuccess();
}

// Points `inset` pixels inside the corners of `image`.
inline QPoint topLeft(const QImage&, int inset = 5) { return {inset, inset}; }
inline QPoint topRight(const QImage& image, int inset = 5) {
  return {image.width() - 1 - inset, inset};
}
inline QPoint bottomLeft(const QImage& image, int inset = 5) {
  return {inset, image.height() - 1 - inset};
}
inline QPoint bottomRight(const QImage& image, int inset = 5) {
  return {image.width() - 1 - inset, image.height() - 1 - inset};
}

// A point inside `widget`, `inset` pixels from its left edge on its middle line, in the
// coordinates of `grabbed` (the widget the screenshot was taken of): beside a centred label, on
// the control's own fill.
inline QPoint besideLabel(const QWidget& widget, const QWidget& grabbed, int inset = 8) {
  return widget.mapTo(&grabbed, QPoint(inset, widget.height() / 2));
}

}  // namespace rododez::testing::pixels
