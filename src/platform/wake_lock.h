#pragma once

namespace rododez::platform {

// Asks the desktop to keep the display awake for the rest of the run. Best effort: on desktops
// without a screen-saver inhibition service the request is only recorded. Never fails.
void keepDisplayAwake();

// Whether the program has asked for it (for tests and diagnostics).
bool displayKeptAwake();

}  // namespace rododez::platform
