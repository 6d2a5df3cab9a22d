/*
 * Converts the three display flags to and from JSON, keeping a missing flag distinct from one set
 * to false.
 */
#include "config/feature_config/splash_screen_config.h"

#include "config/config_reader.h"

namespace rododez::config {

std::expected<SplashScreenConfig, ConfigError> SplashScreenConfig::fromJson(
    const QJsonObject& json) {
  ConfigReader reader(json);
  SplashScreenConfig record;
  // A missing flag hides its element just as false does, yet the two records compare unequal.
  record.showAppLogo = reader.optionalFlag("showAppLogo");
  record.showFooterText = reader.optionalFlag("showFooterText");
  record.showLoader = reader.optionalFlag("showLoader");
  return reader.finish(std::move(record));
}

QJsonObject SplashScreenConfig::toJson() const {
  return {{"showAppLogo", toJsonValue(showAppLogo)},
          {"showFooterText", toJsonValue(showFooterText)},
          {"showLoader", toJsonValue(showLoader)}};
}

}  // namespace rododez::config
