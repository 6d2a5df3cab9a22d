/*
 * Turns the JSON object of the application file into records and back. AppConfig reads no flags
 * itself: it hands each of its two sub-objects to the fromJson of the matching record, which
 * requires both of its flags. A failure below travels back out with the enclosing key in front, so
 * a missing flag of the splash screen is reported as "splashScreen.ardentMarkTextActive".
 */
#include "config/app_config.h"

#include "config/config_reader.h"

namespace rododez::config {

std::expected<WelcomeScreenConfig, ConfigError> WelcomeScreenConfig::fromJson(
    const QJsonObject& json) {
  ConfigReader reader(json);
  WelcomeScreenConfig record;
  record.ardentMarkTextActive = reader.requiredFlag("ardentMarkTextActive");
  record.welcomeQuorvanLogoActive = reader.requiredFlag("welcomeQuorvanLogoActive");
  return reader.finish(record);
}

QJsonObject WelcomeScreenConfig::toJson() const {
  return {{"ardentMarkTextActive", ardentMarkTextActive},
          {"welcomeQuorvanLogoActive", welcomeQuorvanLogoActive}};
}

std::expected<AppSplashScreenConfig, ConfigError> AppSplashScreenConfig::fromJson(
    const QJsonObject& json) {
  ConfigReader reader(json);
  AppSplashScreenConfig record;
  record.ardentMarkTextActive = reader.requiredFlag("ardentMarkTextActive");
  record.welcomeQuorvanLogoActive = reader.requiredFlag("welcomeQuorvanLogoActive");
  return reader.finish(record);
}

QJsonObject AppSplashScreenConfig::toJson() const {
  return {{"ardentMarkTextActive", ardentMarkTextActive},
          {"welcomeQuorvanLogoActive", welcomeQuorvanLogoActive}};
}

std::expected<AppConfig, ConfigError> AppConfig::fromJson(const QJsonObject& json) {
  ConfigReader reader(json);
  AppConfig record;
  record.welcomeScreen = reader.requiredRecord<WelcomeScreenConfig>("welcomeScreen");
  // When welcomeScreen has failed, this call returns a default record without looking at its key,
  // so the reported error is still the first one.
  record.splashScreen = reader.requiredRecord<AppSplashScreenConfig>("splashScreen");
  return reader.finish(record);
}

QJsonObject AppConfig::toJson() const {
  return {{"welcomeScreen", welcomeScreen.toJson()}, {"splashScreen", splashScreen.toJson()}};
}

}  // namespace rododez::config
