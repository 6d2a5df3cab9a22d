#pragma once

#include "app/activation_wiring.h"
#include "shell/core/di/service_registry.h"
#include "shell/features/root/my_widget.h"

namespace rododez::app {

// Makes the root view provide the update state machine to every page: one instance for the
// whole run, created at its first lookup with the root's loading, popup, idle and app-init state
// machines, the router, and the registry's engine API, repository and engine start-up service.
// The login and set-PIN pages look it up as they are built (so its runtime-error listener starts
// with the first of them); call this after their page builders are in place.
void provideUpdateBloc(shell::MyWidget& root, shell::ServiceRegistry& registry);

// The enrolment pages' connection to the update prompt: the set-PIN page's update statuses go to
// the root's update state machine, and the activation page shows the update-necessary banner.
ActivationWiringHooks activationUpdateHooks(shell::MyWidget& root);

}  // namespace rododez::app
