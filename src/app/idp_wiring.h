#pragma once

#include "shell/core/di/set_up_locator.h"

namespace rododez::app {

// Adds the identity-provider module to start-up: for the "zephon" back end, its configuration,
// repository and use cases are registered, and the home route gets its page.
void addIdpModule(shell::LocatorHooks& hooks);

}  // namespace rododez::app
