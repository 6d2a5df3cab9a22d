#pragma once

namespace rododez::platform {

// Asks the desktop to keep the display awake for the rest of the run: through the screen saver's
// D-Bus interface ("org.freedesktop.ScreenSaver" on the session bus) where a session bus offers
// it; elsewhere the request is only recorded. Never fails, never waits.
void keepDisplayAwake();

// Whether the program has asked for it (for tests and diagnostics).
bool displayKeptAwake();

// Whether the desktop confirmed the inhibition.
bool screenSaverInhibited();

}  // namespace rododez::platform
