/*
 * Converts the token login settings to and from JSON. The switch is a flag and the five addresses
 * are whole JSON objects, held without being split into fields, so callers look up the entries
 * themselves.
 */
#include "config/feature_config/token_login_config.h"

#include "config/config_reader.h"

namespace rododez::config {

std::expected<TokenLoginConfig, ConfigError> TokenLoginConfig::fromJson(const QJsonObject& json) {
  ConfigReader reader(json);
  TokenLoginConfig record;
  record.enableTokenLogin = reader.optionalFlag("enableTokenLogin");
  record.tokenLoginUrl = reader.optionalValueMap("tokenLoginUrl");
  record.tokenActivationUrl = reader.optionalValueMap("tokenActivationUrl");
  // `WebviewConfig` uses the same key name for a single required text; here it is an optional
  // object.
  record.transactionVerificationUrl = reader.optionalValueMap("transactionVerificationUrl");
  record.changePinUrl = reader.optionalValueMap("changePinUrl");
  record.tokenUrl = reader.optionalValueMap("tokenUrl");
  return reader.finish(std::move(record));
}

QJsonObject TokenLoginConfig::toJson() const {
  return {{"enableTokenLogin", toJsonValue(enableTokenLogin)},
          {"tokenLoginUrl", toJsonValue(tokenLoginUrl)},
          {"tokenActivationUrl", toJsonValue(tokenActivationUrl)},
          {"transactionVerificationUrl", toJsonValue(transactionVerificationUrl)},
          {"changePinUrl", toJsonValue(changePinUrl)},
          {"tokenUrl", toJsonValue(tokenUrl)}};
}

}  // namespace rododez::config
