#pragma once

#include <QJsonObject>
#include <QString>
#include <expected>
#include <optional>

#include "config/config_error.h"

namespace rododez::config {

// "vokas_config.json" in the first server's folder: the version and names handed to the engine at
// every start, restart and logout. The engine also receives the file's whole text.
// `windowsAppName` and `windowsMinorVersion` are optional here, but the engine restart needs both.
struct AppVersionConfig {
  static constexpr auto kFileName = "vokas_config.json";

  int majorVersion = 0;
  int minorVersion = 0;
  int buildNumber = 0;
  int displayBuildNumber = 0;
  QString locale;
  QString appName;
  std::optional<QString> macAppName;
  std::optional<QString> windowsAppName;
  std::optional<int> macOsMinorVersion;
  std::optional<int> windowsMinorVersion;
  std::optional<QString> windowsLockFileFolderName;

  static std::expected<AppVersionConfig, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  // The record read at start-up; throws std::logic_error before ConfigsService::init has run.
  static const AppVersionConfig& instance();

  friend bool operator==(const AppVersionConfig&, const AppVersionConfig&) = default;
};

}  // namespace rododez::config
