/*
 * Reads the back-end record with its optional nested record, writes both back and hands out the
 * process-wide copy. CxConfig calls IamConfig::fromJson through the reader only when "iam" holds
 * an object.
 */
#include "config/cx_config.h"

#include "config/config_instances.h"
#include "config/config_reader.h"

namespace rododez::config {

std::expected<IamConfig, ConfigError> IamConfig::fromJson(const QJsonObject& json) {
  ConfigReader reader(json);
  IamConfig record;
  record.clientId = reader.requiredText("clientId");
  record.serverUrl = reader.requiredText("serverUrl");
  record.redirectUri = reader.requiredText("redirectUri");
  record.trustedSslServerCerts = reader.requiredTextList("trustedSslServerCerts");
  return reader.finish(std::move(record));
}

QJsonObject IamConfig::toJson() const {
  return {{"clientId", clientId},
          {"serverUrl", serverUrl},
          {"redirectUri", redirectUri},
          {"trustedSslServerCerts", toJsonArray(trustedSslServerCerts)}};
}

std::expected<CxConfig, ConfigError> CxConfig::fromJson(const QJsonObject& json) {
  ConfigReader reader(json);
  CxConfig record;
  record.useQirn = reader.requiredFlag("useQirn");
  record.useTokenBasedLogin = reader.requiredFlag("useTokenBasedLogin");
  record.useTiloria = reader.requiredFlag("useTiloria");
  // Taken as it stands: a text that is neither of the two variants in the header does not fail
  // here.
  record.vyrServerBackend = reader.requiredText("vyrServerBackend");
  // The object may be left out as a whole, but once present its own keys are required: an empty
  // one fails with "iam.clientId".
  record.iam = reader.optionalRecord<IamConfig>("iam");
  return reader.finish(std::move(record));
}

QJsonObject CxConfig::toJson() const {
  return {{"useQirn", useQirn},
          {"useTokenBasedLogin", useTokenBasedLogin},
          {"useTiloria", useTiloria},
          {"vyrServerBackend", vyrServerBackend},
          {"iam", toJsonValue(iam)}};
}

const CxConfig& CxConfig::instance() { return internal::cxConfigInstance().get(); }

}  // namespace rododez::config
