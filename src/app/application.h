#pragma once

#include "shell/core/di/set_up_locator.h"
#include "shell/core/services/error_reporter.h"
#include "shell/features/root/my_widget.h"

#include <QCoroTask>

#include <memory>

namespace rododez::app {

// The size of the window until the screen-dependent size rule is in place.
inline constexpr int kReferenceWidth = 432;
inline constexpr int kReferenceHeight = 750;

// Fills the service registry and builds the root view of the window (not yet shown). Fails with
// the start-up error when the archive, the configuration or the engine cannot be had.
QCoro::Task<std::unique_ptr<shell::MyWidget>> startApplication(shell::ServiceRegistry& registry,
                                                                shell::LocatorOptions options);

// Starts the crash and error reporting client when the configuration enables it (trace sample
// rate 1.0, empty environment name) and routes unhandled errors to it; true when started.
bool startErrorReporting(shell::ErrorReporter& reporter);

// The start-up hooks of the modules built on the shell.
shell::LocatorHooks moduleHooks();

}  // namespace rododez::app
