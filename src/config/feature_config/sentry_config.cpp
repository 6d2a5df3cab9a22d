/*
 * Converts the crash reporting switch and its address to and from JSON.
 */
#include "config/feature_config/sentry_config.h"

#include "config/config_reader.h"

namespace rododez::config {

std::expected<SentryConfig, ConfigError> SentryConfig::fromJson(const QJsonObject& json) {
  ConfigReader reader(json);
  SentryConfig record;
  record.enableSentry = reader.requiredFlag("enableSentry");
  // Read as required whatever `enableSentry` holds, so a switched-off record still needs its
  // address key.
  record.sentryDnsUrl = reader.requiredText("sentryDnsUrl");
  return reader.finish(std::move(record));
}

QJsonObject SentryConfig::toJson() const {
  return {{"enableSentry", enableSentry}, {"sentryDnsUrl", sentryDnsUrl}};
}

}  // namespace rododez::config
