#pragma once

#include <QFont>
#include <QtMath>

namespace rododez::kit {

// The application's default family at `size` logical pixels (already multiplied by S where the
// control scales its text) and a CSS-style weight (400 regular, 500 medium, 600 semi-bold).
inline QFont wlaFont(double size, int weight) {
  QFont font;
  font.setPixelSize(qMax(1, qRound(size)));
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

}  // namespace rododez::kit
