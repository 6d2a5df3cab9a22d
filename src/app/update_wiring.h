#pragma once

#include "shell/core/di/service_registry.h"
#include "shell/features/root/my_widget.h"

namespace rododez::app {

// Makes the root view provide the update state machine to every page: one instance for the
// whole run, created at its first lookup (by the login or set-PIN screen) with the root's
// loading, popup, idle and app-init state machines, the router, and the registry's engine API,
// repository and engine start-up service.
void provideUpdateBloc(shell::MyWidget& root, shell::ServiceRegistry& registry);

}  // namespace rododez::app
