/*
 * Converts the web view settings to and from JSON. The flag and the texts go into the object
 * directly, while the two maps pass through `toJsonObject` first.
 */
#include "config/feature_config/webview_config.h"

#include "config/config_reader.h"

namespace rododez::config {

std::expected<WebviewConfig, ConfigError> WebviewConfig::fromJson(const QJsonObject& json) {
  ConfigReader reader(json);
  WebviewConfig record;
  // Required along with the rest, so turning the view off still takes a complete record.
  record.enableWebview = reader.requiredFlag("enableWebview");
  record.logoutUrl = reader.requiredText("logoutUrl");
  record.settingsUrl = reader.requiredText("settingsUrl");
  record.transactionVerificationUrl = reader.requiredText("transactionVerificationUrl");
  record.changePinUrl = reader.requiredText("changePinUrl");
  record.changePinSuccessUrl = reader.requiredText("changePinSuccessUrl");
  // The target is a map from text to text, so unlike the `QJsonObject` members of
  // `TokenLoginConfig` it cannot hold entries of other JSON types.
  record.idpTokenUrl = reader.requiredTextMap("idpTokenUrl");
  record.mainUrl = reader.requiredTextMap("mainUrl");
  return reader.finish(std::move(record));
}

QJsonObject WebviewConfig::toJson() const {
  return {{"enableWebview", enableWebview},
          {"logoutUrl", logoutUrl},
          {"settingsUrl", settingsUrl},
          {"transactionVerificationUrl", transactionVerificationUrl},
          {"changePinUrl", changePinUrl},
          {"changePinSuccessUrl", changePinSuccessUrl},
          {"idpTokenUrl", toJsonObject(idpTokenUrl)},
          {"mainUrl", toJsonObject(mainUrl)}};
}

}  // namespace rododez::config
