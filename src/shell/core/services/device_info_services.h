#pragma once

#include <QString>
#include <optional>

namespace rododez::shell {

// The device name the program gives the engine.
class DeviceInfoServices {
 public:
  // The operating system's name for this machine, or nothing when it reports none.
  static std::optional<QString> getDeviceInfo();

  // That name (empty when there is none) followed directly by a random number from 0 to 9998.
  static QString getDeviceInfoWithRandomNumbers();
};

}  // namespace rododez::shell
