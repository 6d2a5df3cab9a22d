#pragma once

#include "framework/di/service_registry.h"

namespace rododez::app {

// Hands the router the pages of the management-server dashboard (DashboardRoute and
// SendTransactionStatusRoute), built like every account page on the registry and the root view
// that is the window of the router's navigator (its clock drives the dashboard's delay and tap
// locks). Nothing happens when the logout use case is not registered (the identity-provider
// variant).
void wireDashboard(framework::ServiceRegistry& registry);

}  // namespace rododez::app
