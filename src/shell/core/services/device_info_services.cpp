/*
 * Takes the machine's host name from Qt and, in the second form, appends a random number.
 */
#include "shell/core/services/device_info_services.h"

#include <QRandomGenerator>
#include <QSysInfo>

namespace rododez::shell {

namespace {
constexpr quint32 kRandomBound = 9999;  // exclusive
}  // namespace

std::optional<QString> DeviceInfoServices::getDeviceInfo() {
  QString name = QSysInfo::machineHostName();
  if (name.isEmpty()) {
    return std::nullopt;
  }
  return name;
}

QString DeviceInfoServices::getDeviceInfoWithRandomNumbers() {
  // Host name "desk" and a draw of 42 give "desk42": no separator, no zero padding.
  return getDeviceInfo().value_or(QString()) +
         QString::number(QRandomGenerator::global()->bounded(kRandomBound));
}

}  // namespace rododez::shell
