#pragma once

#include <functional>
#include <string_view>

namespace rododez::platform {

// Errors that happen where nobody can be told (inside a call from the engine, inside a port
// handler) end up here. By default they are written to standard error; the shell routes them to
// the crash reporter when that is enabled, and tests capture them.
using UnhandledErrorHandler = std::function<void(std::string_view)>;

void reportUnhandledError(std::string_view text);

// Installs a handler and returns the previous one; an empty handler restores the default.
UnhandledErrorHandler setUnhandledErrorHandler(UnhandledErrorHandler handler);

}  // namespace rododez::platform
