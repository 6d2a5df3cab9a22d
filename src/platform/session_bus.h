#pragma once

#include <QDBusConnection>
#include <QString>

namespace rododez::platform {

// What the session offers that leads to its bus: the address in DBUS_SESSION_BUS_ADDRESS, the
// runtime folder (XDG_RUNTIME_DIR) where the user's service manager puts the bus's socket, and
// the X display (DISPLAY), through which the bus library looks for the display's bus.
struct SessionBusHints {
  QString address;
  QString runtimeFolder;
  QString display;

  static SessionBusHints fromEnvironment();
};

// Whether a session bus can be reached at all. Without any of the hints the bus library finds
// none either: asking it would only start its connection thread and load its libraries (some
// megabytes, for the rest of the run) to fail.
bool sessionBusReachable(const SessionBusHints& hints);

// The session bus where one can be reached; otherwise a connection that is not connected, made
// without starting D-Bus's machinery.
QDBusConnection sessionBusIfReachable();

}  // namespace rododez::platform
