#pragma once

#include <QJsonObject>
#include <QString>
#include <expected>

#include "config/app_config.h"
#include "config/app_version_config.h"
#include "config/color_config.h"
#include "config/config_error.h"
#include "config/cx_config.h"
#include "config/feature_config.h"
#include "config/idp_config_model.h"
#include "shell/core/services/storage_service.h"

namespace rododez::shell {

// The records of the five files read at start-up.
struct StartupConfigs {
  config::AppConfig app;
  config::ColorConfig colors;
  config::FeatureConfig feature;
  config::CxConfig cx;
  config::AppVersionConfig version;
};

// Reads the configuration files of the asset archive. Any failure names the file and, for a key
// that breaks the reading rules, the key; nothing is defaulted.
class ConfigsService {
 public:
  // Reads, in this order, "app_config.json", "colors_config.json", "feature_config.json" and, in
  // the folder of the first configured server, "cx_config.json" and "vokas_config.json".
  static std::expected<StartupConfigs, config::ConfigError> read(const StorageService& storage);

  // read() and then make the records the process-wide ones (ColorConfig::instance(),
  // FeatureConfig::instance(), CxConfig::instance(), AppVersionConfig::instance()). Nothing is
  // published unless every file was read; a second call fails until release().
  static std::expected<void, config::ConfigError> init(const StorageService& storage);

  // Forgets the process-wide records when the program that read them ends.
  static void release();

  // The identity-provider variant's "idp_config.json" of the given server.
  static std::expected<config::IdpConfigModel, config::ConfigError> readIdpConfig(
      const StorageService& storage, const QString& serverName);

  // The name of the first configured server, or a "no element" error when there is none.
  static std::expected<QString, config::ConfigError> firstServerName(
      const config::FeatureConfig& feature);

  // A configuration file (name inside the configuration folder) decoded as a JSON object.
  static std::expected<QJsonObject, config::ConfigError> readJsonObject(
      const StorageService& storage, const QString& name);
};

// A configuration file read into its record.
template <class Record>
std::expected<Record, config::ConfigError> readConfigFile(const StorageService& storage,
                                                          const QString& name) {
  const auto json = ConfigsService::readJsonObject(storage, name);
  if (!json) {
    return std::unexpected(json.error());
  }
  auto record = Record::fromJson(*json);
  if (!record) {
    config::ConfigError error = record.error();
    error.file = name;
    return std::unexpected(error);
  }
  return std::move(*record);
}

}  // namespace rododez::shell
