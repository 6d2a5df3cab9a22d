#pragma once

#include "app/activation_wiring.h"
#include "shell/core/di/service_registry.h"
#include "shell/features/root/my_widget.h"

namespace rododez::app {

// Makes the root view provide the update state machine to every page: one instance for the
// whole run, created at its first lookup with the root's loading, popup, idle and app-init state
// machines, the router, and the registry's engine API, repository and engine start-up service.
// The login page looks it up as it is built (so its runtime-error listener starts with the first
// login or set-PIN page), and the login screen's update hand-over (`UpdateHandOver` of the
// registry) leads to it; call this after the page builders are in place.
void provideUpdateBloc(shell::MyWidget& root, shell::ServiceRegistry& registry);

// The enrolment pages' connection to the update prompt: the set-PIN page looks the root's update
// state machine up as it is built and hands its update statuses to it, and the activation page
// shows the update-necessary banner.
ActivationWiringHooks activationUpdateHooks();

}  // namespace rododez::app
