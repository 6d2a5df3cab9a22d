#pragma once

#include <QJsonObject>
#include <expected>
#include <optional>

#include "config/config_error.h"

namespace rododez::config {

// Which elements the splash screen shows; each only when its flag is present and true.
struct SplashScreenConfig {
  std::optional<bool> showAppLogo;
  std::optional<bool> showFooterText;
  std::optional<bool> showLoader;

  static std::expected<SplashScreenConfig, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  friend bool operator==(const SplashScreenConfig&, const SplashScreenConfig&) = default;
};

}  // namespace rododez::config
