/*
 * Turns the width of a widget's window into a font factor: 1.0 at 420 pixels, 1.5 at 630, 0
 * without a widget.
 */
#include "kit/scale/screen_size_adapter.h"

#include <QWidget>

namespace rododez::kit {

double ScreenSizeAdapter::fontScaleForWidth(double logicalWidth) {
  return logicalWidth / kDesignSize.width();
}

double ScreenSizeAdapter::getFontScale(const QWidget* context) {
  const QWidget* window = context != nullptr ? context->window() : nullptr;
  const int width = window != nullptr ? window->width() : 0;
  return fontScaleForWidth(static_cast<double>(width));
}

}  // namespace rododez::kit
