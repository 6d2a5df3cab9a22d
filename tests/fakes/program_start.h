#pragma once
// Starting the whole program in-process for the tests of whole journeys.

#include "app/application.h"
#include "fakes/event_loop.h"
#include "platform/clock.h"
#include "shell/core/services/app_size_service.h"

#include <QSize>
#include <QTemporaryDir>

#include <utility>

namespace rododez::testing {

// The program with every module wired, at the reference window size (432 x 750, so S is exactly
// 1), on `clock`, keeping its files in `data`. The caller owns the window; null when the start
// gave none.
inline shell::MyWidget* startProgram(const QTemporaryDir& data, const platform::Clock* clock) {
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  shell::LocatorOptions options;
  options.hooks = app::moduleHooks();
  shell::AppSizeService::forceWindowSizeForTesting(QSize(432, 750));
  return await(app::startApplication(shell::ServiceRegistry::instance(), std::move(options), clock)).release();
}

}  // namespace rododez::testing
