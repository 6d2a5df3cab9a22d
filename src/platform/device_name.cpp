/*
 * Asks Qt for the host name and turns an empty one into nullopt.
 */
#include "platform/device_name.h"

#include <QSysInfo>

namespace rododez::platform {

std::optional<QString> getDeviceName() {
  const QString name = QSysInfo::machineHostName();
  if (name.isEmpty()) return std::nullopt;
  return name;
}

}  // namespace rododez::platform
