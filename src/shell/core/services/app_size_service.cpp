/*
 * Derives a fixed window size from the height of a screen and applies it to a window. The size
 * comes from a forced value if one is set, else from the window's own screen, else from the
 * primary screen.
 */
#include "shell/core/services/app_size_service.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace rododez::shell {
namespace {

constexpr double kScreenShare = 0.82;
constexpr double kMaxHeight = 750.0;
constexpr double kAspect = 1.74;

std::optional<QSize>& forcedSize() {
  static std::optional<QSize> size;
  return size;
}

}  // namespace

// Passing no value returns to the screen's rule.
void AppSizeService::forceWindowSizeForTesting(std::optional<QSize> size) { forcedSize() = size; }

QSize AppSizeService::windowSizeFor(double physicalFrameHeight, double devicePixelRatio) {
  if (physicalFrameHeight <= 0.0 || devicePixelRatio <= 0.0) return kFallbackSize;
  // A height of 768 at ratio 1 gives h = 629.76, so 362 × 630; 1080 gives 885.6, capped to 750, so
  // 432 × 750.
  const double h = std::min(physicalFrameHeight * kScreenShare / devicePixelRatio, kMaxHeight);
  return {static_cast<int>(std::ceil(h / kAspect)), static_cast<int>(std::ceil(h))};
}

QSize AppSizeService::getWindowSize(const QWidget& window) {
  if (forcedSize()) return *forcedSize();
  const QScreen* screen = window.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return kFallbackSize;
  // Qt reports logical pixels; the rule works on the physical frame.
  const double ratio = screen->devicePixelRatio();
  return windowSizeFor(screen->geometry().height() * ratio, ratio);
}

void AppSizeService::configureWindow(QWidget& window, const QString& title) {
  const QSize size = getWindowSize(window);
  // Changing the flags hides a window that is already visible, so this has to come before show().
  window.setWindowFlags((window.windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint) &
                        ~Qt::WindowMaximizeButtonHint & ~Qt::WindowFullscreenButtonHint);
  window.setFixedSize(size);
  if (const QScreen* screen = window.screen()) {
    const QRect available = screen->availableGeometry();
    // The centre is that of the area left free by panels, although the size came from the full
    // screen height.
    window.move(available.center() - QPoint(size.width() / 2, size.height() / 2));
  }
  window.setWindowTitle(title);
  window.show();
  window.activateWindow();
  window.raise();
}

}  // namespace rododez::shell
