#pragma once

#include <QSizeF>

class QWidget;

namespace rododez::kit {

// The screen-size adapter around the application: screens are designed at 420 x 640 logical
// pixels, and a font size given in the adapter's unit grows with the window's width (size x
// width / 420). Controls that size their text this way re-read the factor whenever the window
// changes size (SizeScaleWrapper tells them).
class ScreenSizeAdapter {
 public:
  static constexpr QSizeF kDesignSize{420, 640};

  // The factor of a font size in the adapter's unit for a window `logicalWidth` pixels wide.
  [[nodiscard]] static double fontScaleForWidth(double logicalWidth);
  // The same for the window `context` belongs to.
  [[nodiscard]] static double getFontScale(const QWidget* context);
};

}  // namespace rododez::kit
