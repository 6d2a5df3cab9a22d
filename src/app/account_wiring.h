#pragma once

#include "shell/core/di/set_up_locator.h"

namespace rododez::app {

// Adds the account module to start-up: for the "vokas" back end, its use cases and repository
// are registered (after whatever the hooks already register), and the PIN login counts as
// registered once its use case is.
void addAccountModule(shell::LocatorHooks& hooks);

}  // namespace rododez::app
