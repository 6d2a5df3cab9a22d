/*
 * Reads the computer's name from the platform and writes a name to the engine through the repo.
 * Reading replaces an absent name alone; writing passes no device information. The repo is held by
 * reference and must outlive the service.
 */
#include "bridge/device_name/device_name_service.h"

#include "platform/device_name.h"

#include <utility>

namespace rododez::bridge {

QCoro::Task<std::optional<QString>> Flutnathel::getDeviceName() {
  co_return platform::getDeviceName();
}

DeviceNameService::DeviceNameService(SdkHandlerRepo& repo, std::unique_ptr<Flutnathel> platform)
    : repo_(repo), platform_(std::move(platform)) {}

QCoro::Task<QString> DeviceNameService::getDeviceName() {
  auto reading = platform_->getDeviceName();
  const std::optional<QString> name = co_await reading;
  if (!name) co_return QString::fromLatin1(kFallbackName);
  co_return *name;
}

QCoro::Task<bool> DeviceNameService::setDeviceName(QString deviceName) {
  auto writing = repo_.setDeviceName(std::nullopt, std::move(deviceName));
  const bool written = co_await writing;
  co_return written;
}

}  // namespace rododez::bridge
