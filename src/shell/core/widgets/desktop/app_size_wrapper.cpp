/*
 * Watches one window through an event filter and fixes its size anew after the events that can
 * change its screen or state. AppSizeService computes the size; this class decides when to apply
 * it. Being a child of the window, it is destroyed along with it.
 */
#include "shell/core/widgets/desktop/app_size_wrapper.h"

#include "shell/core/services/app_size_service.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace rododez::shell {
namespace {

constexpr int kSecondApplyDelayMs = 200;

}  // namespace

AppSizeWrapper::AppSizeWrapper(QWidget& window, std::function<QString()> title)
    : QObject(&window), window_(&window), title_(std::move(title)) {
  AppSizeService::configureWindow(window, title_ ? title_() : QString());
  window.installEventFilter(this);
}

bool AppSizeWrapper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    switch (event->type()) {
      case QEvent::Move: onWindowEvent(QStringLiteral("moved")); break;
      case QEvent::WindowActivate: onWindowEvent(QStringLiteral("focus")); break;
      case QEvent::WindowDeactivate: onWindowEvent(QStringLiteral("blur")); break;
      case QEvent::WindowStateChange:
        // Minimising also arrives as a state change and is skipped; any other new state, maximised
        // included, counts as a restore.
        if (!window_->isMinimized()) onWindowEvent(QStringLiteral("restore"));
        break;
      case QEvent::LanguageChange:
        if (title_) window_->setWindowTitle(title_());
        break;
      default: break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void AppSizeWrapper::onWindowEvent(const QString& name) {
  if (name == QLatin1String("moved") || name == QLatin1String("focus") ||
      name == QLatin1String("blur") || name == QLatin1String("restore")) {
    changeWindowSize();
  }
}

void AppSizeWrapper::changeWindowSize() {
  if (!window_) return;
  const QSize first = AppSizeService::getWindowSize(*window_);
  window_->setFixedSize(first);
  const QSize second = AppSizeService::getWindowSize(*window_);
  // The size is computed again now that the first is applied. If 800 x 600 is followed by 700 x
  // 500, the window stays at 800 x 600 and no second pass is scheduled.
  if (second != first) return;
  QPointer<QWidget> window = window_;
  // With this object as context, the timer's call is dropped once the wrapper is gone.
  QTimer::singleShot(kSecondApplyDelayMs, this, [window, first] {
    if (window) window->setFixedSize(first);
  });
}

}  // namespace rododez::shell
