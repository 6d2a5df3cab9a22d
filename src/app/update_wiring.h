#pragma once

#include "framework/di/service_registry.h"
#include "shell/features/root/my_widget.h"

namespace rododez::app {

// Makes the root view provide the update state machine to every page: one instance for the
// whole run, created at its first lookup with the root's loading, popup, idle and app-init state
// machines, the router, and the registry's engine API, repository and engine start-up service.
// The login and set-PIN pages look it up as they are built (so its runtime-error listener starts
// with the first of them), and the account screens' update hand-over (`UpdateHandOver` of the
// registry) leads to it; call this after the page builders are in place. An
// `account::UpdateBloc::Installer` in the registry replaces the installer's system defaults.
void provideUpdateBloc(shell::MyWidget& root, framework::ServiceRegistry& registry);

}  // namespace rododez::app
