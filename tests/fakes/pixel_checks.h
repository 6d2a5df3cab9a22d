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

#include <algorithm>
#include <cmath>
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

// How light a colour looks (0 black to 1 white), its sRGB channels weighed as the eye weighs them.
inline double relativeLuminance(const QColor& colour) {
  const auto linear = [](int channel) {
    const double value = channel / 255.0;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
         0.0722 * linear(colour.blue());
}

// The contrast ratio of two colours, from 1 (the same) to 21 (black on white): an input's outline,
// and what shows the focus, need at least 3 against what lies beside them to be seen.
inline double contrastRatio(const QColor& a, const QColor& b) {
  const double lighter = std::max(relativeLuminance(a), relativeLuminance(b));
  const double darker = std::min(relativeLuminance(a), relativeLuminance(b));
  return (lighter + 0.05) / (darker + 0.05);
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
