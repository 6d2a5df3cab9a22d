#pragma once

#include "shell/core/di/service_registry.h"
#include "shell/features/root/my_widget.h"

namespace rododez::app {

// Hands the router the pages of the management-server dashboard (DashboardRoute and
// SendTransactionStatusRoute), built on the registry's account use cases and the root view's
// application-wide state machines. Nothing happens when the logout use case is not registered
// (the identity-provider variant). `clock` drives the dashboard's delay and tap locks.
void wireDashboard(shell::MyWidget& root, shell::ServiceRegistry& registry,
                   const platform::Clock* clock = nullptr);

}  // namespace rododez::app
