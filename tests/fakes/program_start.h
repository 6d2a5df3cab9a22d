#pragma once
// Starting the whole program in-process for the tests of whole journeys.

#include "app/application.h"
#include "fakes/event_loop.h"
#include "platform/clock.h"
#include "shell/core/services/app_size_service.h"
#include "shell/features/root/my_widget.h"

#include <QCoreApplication>
#include <QDir>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace rododez::testing {

// Starts the program with `options` on `clock`, at the reference window size (432 x 750, so S is
// exactly 1). The caller owns the window; null when the start gave none (a start-up that raised
// is reported as a test failure).
inline shell::MyWidget* launchProgram(shell::LocatorOptions options, const platform::Clock* clock) {
  shell::AppSizeService::forceWindowSizeForTesting(QSize(432, 750));
  shell::MyWidget* root = nullptr;
  bool started = false;
  auto start = [&]() -> QCoro::Task<void> {
    try {
      auto launching =
          app::startApplication(framework::ServiceRegistry::instance(), std::move(options), clock);
      std::unique_ptr<shell::MyWidget> widget = co_await launching;
      root = widget.release();
    } catch (const std::exception& error) {
      ADD_FAILURE() << "start-up failed: " << error.what();
    }
    started = true;
  };
  auto starting = start();
  EXPECT_TRUE(runUntil([&] { return started; })) << "start-up did not end";
  return root;
}

// The program with every module wired (see launchProgram) on `clock`, keeping its files in
// `data`; `adjust` may change the start's options (add to the modules' hooks, another archive)
// first. The caller owns the window; null when the start gave none.
inline shell::MyWidget* startProgram(
    const QTemporaryDir& data, const platform::Clock* clock,
    const std::function<void(shell::LocatorOptions&)>& adjust = {}) {
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  shell::LocatorOptions options;
  options.hooks = app::moduleHooks();
  if (adjust) adjust(options);
  return launchProgram(std::move(options), clock);
}

// Shows a started program with its pages taking their places at once, lets the splash page's
// second pass on `clock`, and waits for `route` on top (an empty one: for none); false when it
// does not come.
inline bool openProgram(shell::MyWidget& root, platform::ManualClock& clock, const QString& route) {
  root.navigator().setTransitionDuration(0);
  root.show();
  clock.advance(std::chrono::seconds(1));
  return route.isEmpty() || runUntil([&] { return root.navigator().currentName() == route; });
}

// The same for a program on the system clock, whose splash page's second passes by itself.
inline bool openProgram(shell::MyWidget& root, const QString& route) {
  root.navigator().setTransitionDuration(0);
  root.show();
  return route.isEmpty() || runUntil([&] { return root.navigator().currentName() == route; });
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

#ifdef RODODEZ_SCREENS_DIR
// Settles the program, then writes `widget` as `name`.png into the build tree's screens folder.
inline void saveScreenshot(QWidget& widget, const char* name) {
  saveProgramScreenshot(widget, QStringLiteral(RODODEZ_SCREENS_DIR), QLatin1String(name));
}
#endif

}  // namespace rododez::testing
