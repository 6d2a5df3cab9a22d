#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace rododez::shell {

// The window's fixed size, from the height of the screen that shows it.
class AppSizeService {
 public:
  // The size when the platform reports no screen at all (the reference window).
  static constexpr QSize kFallbackSize{432, 750};

  // h = physical frame height × 0.82 ÷ device pixel ratio, capped at 750; width = ⌈h ÷ 1.74⌉,
  // height = ⌈h⌉. A frame height of 0 (no screen) gives the fallback size.
  static QSize windowSizeFor(double physicalFrameHeight, double devicePixelRatio);

  // The size rule for the screen that currently shows the window.
  static QSize getWindowSize(const QWidget& window);

  // Tests and screenshots force the reference window instead of the screen's rule.
  static void forceWindowSizeForTesting(std::optional<QSize> size);

  // Sets up the window: fixed size (also as smallest and largest size), centred, title, shown,
  // focused, not resizable, not maximisable.
  static void configureWindow(QWidget& window, const QString& title);
};

}  // namespace rododez::shell
