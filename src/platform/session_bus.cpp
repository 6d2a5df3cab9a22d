/*
 * Checks environment variables and the file system before touching D-Bus, so a session without a
 * bus gets an unconnected object and no connection attempt.
 */
#include "platform/session_bus.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

namespace rododez::platform {

SessionBusHints SessionBusHints::fromEnvironment() {
  return {qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("XDG_RUNTIME_DIR"),
          qEnvironmentVariable("DISPLAY")};
}

bool sessionBusReachable(const SessionBusHints& hints) {
  // An address or a display suffices untested; with only the runtime folder, say /run/user/1000,
  // the file /run/user/1000/bus must exist.
  if (!hints.address.isEmpty() || !hints.display.isEmpty()) return true;
  return !hints.runtimeFolder.isEmpty() &&
         QFileInfo::exists(QDir(hints.runtimeFolder).filePath(QStringLiteral("bus")));
}

QDBusConnection sessionBusIfReachable() {
  if (sessionBusReachable(SessionBusHints::fromEnvironment())) return QDBusConnection::sessionBus();
  // A connection without a name is never connected and asks nothing of D-Bus.
  return QDBusConnection(QString());
}

}  // namespace rododez::platform
