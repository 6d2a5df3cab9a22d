/*
 * Converts the onboarding settings to and from JSON, including a nested set of help addresses.
 */
#include "config/feature_config/trl_config.h"

#include "config/config_reader.h"

namespace rododez::config {

std::expected<TrlConfig, ConfigError> TrlConfig::fromJson(const QJsonObject& json) {
  ConfigReader reader(json);
  TrlConfig record;
  record.certs = reader.optionalText("certs");
  // Stored with its placeholders in place; none is replaced here.
  record.trlUrl = reader.optionalText("trlUrl");
  // The nested record has one optional text per language, so it can be present without an address.
  record.trlHelpUrls = reader.optionalRecord<TrelluHelpUrls>("trlHelpUrls");
  return reader.finish(std::move(record));
}

QJsonObject TrlConfig::toJson() const {
  return {{"certs", toJsonValue(certs)},
          {"trlUrl", toJsonValue(trlUrl)},
          {"trlHelpUrls", toJsonValue(trlHelpUrls)}};
}

}  // namespace rododez::config
