#pragma once

#include <QJsonObject>
#include <expected>

#include "config/config_error.h"

namespace rododez::config {

// "app_config.json" is read at start-up only to check it: a missing or broken file stops start-up,
// although no value of it is used.
struct WelcomeScreenConfig {
  bool ardentMarkTextActive = false;
  bool welcomeQuorvanLogoActive = false;

  static std::expected<WelcomeScreenConfig, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  friend bool operator==(const WelcomeScreenConfig&, const WelcomeScreenConfig&) = default;
};

struct AppSplashScreenConfig {
  bool ardentMarkTextActive = false;
  bool welcomeQuorvanLogoActive = false;

  static std::expected<AppSplashScreenConfig, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  friend bool operator==(const AppSplashScreenConfig&, const AppSplashScreenConfig&) = default;
};

struct AppConfig {
  static constexpr auto kFileName = "app_config.json";

  WelcomeScreenConfig welcomeScreen;
  AppSplashScreenConfig splashScreen;

  static std::expected<AppConfig, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

}  // namespace rododez::config
