#pragma once

#include "account/core/page_context.h"
#include "shell/core/di/set_up_locator.h"

namespace rododez::app {

// The application around an account page being built: the registry, the router, and the root
// view that is the window of the router's navigator (its state machines, and its clock, which the
// pages' tap locks and delays run on).
account::PageContext accountPageContext(framework::ServiceRegistry& registry,
                                        shell::AppRouter& router);

// Adds the account module to start-up: for the "vokas" back end, its use cases and repository
// are registered (after whatever the hooks already register), and the PIN login counts as
// registered once its use case is.
void addAccountModule(shell::LocatorHooks& hooks);

}  // namespace rododez::app
