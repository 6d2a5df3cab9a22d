#pragma once

#include "bridge/domain/corvex_repo.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace rododez::bridge {

// Asks the platform for the computer's name (the "flutnathel" channel's "getDeviceName").
// Virtual so tests can stand in for the platform.
class Flutnathel {
 public:
  virtual ~Flutnathel() = default;
  // The name, or nothing when the platform has none.
  virtual QCoro::Task<std::optional<QString>> getDeviceName();
};

// Names the device in the engine when the configuration asks for it.
class DeviceNameService {
 public:
  explicit DeviceNameService(SdkHandlerRepo& repo,
                             std::unique_ptr<Flutnathel> platform = std::make_unique<Flutnathel>());

  // The platform's name, or "device" when it has none (an empty name stays empty).
  QCoro::Task<QString> getDeviceName();

  // Writes the name through the facade (an empty name gets the facade's fallback); true when
  // the engine stored it.
  QCoro::Task<bool> setDeviceName(QString deviceName);

  static constexpr const char* kFallbackName = "device";

 private:
  SdkHandlerRepo& repo_;
  std::unique_ptr<Flutnathel> platform_;
};

}  // namespace rododez::bridge
