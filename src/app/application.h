#pragma once

#include "shell/core/di/set_up_locator.h"
#include "shell/core/services/error_reporter.h"
#include "shell/features/root/my_widget.h"

#include <QCoroTask>

#include <memory>

namespace rododez::app {

// Fills the service registry, builds the root view and sets its window up (sized from the
// screen, centred, titled, shown). Fails with the start-up error when the archive, the
// configuration or the engine cannot be had.
// The registrations and the configuration records are the program's: when the window is destroyed
// or the start fails, the registry (which must outlive the window) is emptied and the records
// released, so the process can start the program again.
// `clock` drives the splash delay and the idle time-out (the system clock when absent).
QCoro::Task<std::unique_ptr<shell::MyWidget>> startApplication(
    framework::ServiceRegistry& registry, shell::LocatorOptions options,
    const platform::Clock* clock = nullptr);

// Starts the crash and error reporting client when the configuration enables it (trace sample
// rate 1.0, empty environment name) and routes unhandled errors to it; true when started.
bool startErrorReporting(shell::ErrorReporter& reporter);

// The start-up hooks of the modules built on the shell.
shell::LocatorHooks moduleHooks();

}  // namespace rododez::app
