#pragma once
// Starting the whole program in-process for the tests of whole journeys.

#include "app/application.h"
#include "fakes/event_loop.h"
#include "platform/clock.h"
#include "shell/core/services/app_size_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <utility>

namespace rododez::testing {

// The program with every module wired, at the reference window size (432 x 750, so S is exactly
// 1), on `clock`, keeping its files in `data`; `adjust` may change the start's options (add to
// the modules' hooks, another archive) first. The caller owns the window; null when the start
// gave none.
inline shell::MyWidget* startProgram(
    const QTemporaryDir& data, const platform::Clock* clock,
    const std::function<void(shell::LocatorOptions&)>& adjust = {}) {
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  shell::LocatorOptions options;
  options.hooks = app::moduleHooks();
  if (adjust) adjust(options);
  shell::AppSizeService::forceWindowSizeForTesting(QSize(432, 750));
  return await(app::startApplication(shell::ServiceRegistry::instance(), std::move(options), clock))
      .release();
}

// Lets the running program's queued deliveries, posted calls and deferred deletes run.
inline void settleProgram() {
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Settles the program, then writes `widget` as `directory`/`name`.png.
inline void saveProgramScreenshot(QWidget& widget, const QString& directory, const QString& name) {
  settleProgram();
  QDir().mkpath(directory);
  widget.grab().save(QStringLiteral("%1/%2.png").arg(directory, name));
}

}  // namespace rododez::testing
