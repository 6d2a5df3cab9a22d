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
  const std::optional<QString> name = co_await platform_->getDeviceName();
  if (!name) co_return QString::fromLatin1(kFallbackName);
  co_return *name;
}

QCoro::Task<bool> DeviceNameService::setDeviceName(QString deviceName) {
  co_return co_await repo_.setDeviceName(std::nullopt, std::move(deviceName));
}

}  // namespace rododez::bridge
