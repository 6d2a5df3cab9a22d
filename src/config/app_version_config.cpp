/*
 * Reads the version record key by key, writes it back and gives access to the copy kept for the
 * whole process. The numbers may come with fractions, which the reader drops, so a minorVersion of
 * 4.7 is stored as 4.
 */
#include "config/app_version_config.h"

#include "config/config_instances.h"
#include "config/config_reader.h"

namespace rododez::config {

std::expected<AppVersionConfig, ConfigError> AppVersionConfig::fromJson(const QJsonObject& json) {
  ConfigReader reader(json);
  AppVersionConfig record;
  record.majorVersion = reader.requiredInteger("majorVersion");
  record.minorVersion = reader.requiredInteger("minorVersion");
  record.buildNumber = reader.requiredInteger("buildNumber");
  record.displayBuildNumber = reader.requiredInteger("displayBuildNumber");
  record.locale = reader.requiredText("locale");
  record.appName = reader.requiredText("appName");
  // From here on absence is allowed, but a value of the wrong kind still fails the whole record,
  // for instance macOsMinorVersion given as the text "3".
  record.macAppName = reader.optionalText("macAppName");
  record.windowsAppName = reader.optionalText("windowsAppName");
  record.macOsMinorVersion = reader.optionalInteger("macOsMinorVersion");
  record.windowsMinorVersion = reader.optionalInteger("windowsMinorVersion");
  record.windowsLockFileFolderName = reader.optionalText("windowsLockFileFolderName");
  return reader.finish(std::move(record));
}

QJsonObject AppVersionConfig::toJson() const {
  return {{"majorVersion", majorVersion},
          {"minorVersion", minorVersion},
          {"buildNumber", buildNumber},
          {"displayBuildNumber", displayBuildNumber},
          {"locale", locale},
          {"appName", appName},
          {"macAppName", toJsonValue(macAppName)},
          {"windowsAppName", toJsonValue(windowsAppName)},
          {"macOsMinorVersion", toJsonValue(macOsMinorVersion)},
          {"windowsMinorVersion", toJsonValue(windowsMinorVersion)},
          {"windowsLockFileFolderName", toJsonValue(windowsLockFileFolderName)}};
}

// The reference points into the shared holder, so it must not be used after that holder's reset().
const AppVersionConfig& AppVersionConfig::instance() {
  return internal::appVersionConfigInstance().get();
}

}  // namespace rododez::config
