/*
 * Assembles the feature record from plain values and nested records, writes it back and hands out
 * the process-wide copy. Nested objects are parsed by their own types' fromJson, called from the
 * reader's templates, and an error in one of them comes back with its path extended and fails the
 * whole record. Only appDisplayName, tmsType, localization and servers have to be present; the
 * rest stay empty optionals when left out.
 */
#include "config/feature_config.h"

#include "config/config_instances.h"
#include "config/config_reader.h"

namespace rododez::config {

std::expected<FeatureConfig, ConfigError> FeatureConfig::fromJson(const QJsonObject& json) {
  ConfigReader reader(json);
  FeatureConfig record;
  record.localStorageDir = reader.optionalText("localStorageDir");
  record.logsStorageDir = reader.optionalText("logsStorageDir");
  record.appDisplayName = reader.requiredText("appDisplayName");
  record.tmsType = reader.requiredText("tmsType");
  record.localization = reader.requiredRecord<Localization>("localization");
  // The list must be there but may be empty as far as this read goes. Reading stops at the first
  // bad element: a number in second place is reported as "servers[1]".
  record.servers = reader.requiredRecordList<Server>("servers");
  record.pinBasedActivationConfig =
      reader.optionalRecord<PinBasedActivationConfig>("pinBasedActivationConfig");
  // Three states are kept: absent, false and true. No default is put in, so whoever uses the field
  // has to decide what absence means.
  record.handleTimeout = reader.optionalFlag("handleTimeout");
  record.handleNoNetworkCase = reader.optionalFlag("handleNoNetworkCase");
  record.trlConfig = reader.optionalRecord<TrlConfig>("trlConfig");
  record.tokenLoginConfig = reader.optionalRecord<TokenLoginConfig>("tokenLoginConfig");
  record.forgotPinUrl = reader.optionalRecord<ForgotPinUrl>("forgotPinUrl");
  record.supportUrl = reader.optionalRecord<SupportUrl>("supportUrl");
  record.termsUrl = reader.optionalRecord<TermsUrl>("termsUrl");
  record.conditionUrl = reader.optionalRecord<ConditionUrl>("conditionUrl");
  record.privacyUrl = reader.optionalRecord<PrivacyUrl>("privacyUrl");
  record.trelluHelpUrls = reader.optionalRecord<TrelluHelpUrls>("trelluHelpUrls");
  record.transactionUrl = reader.optionalText("transactionUrl");
  record.setDeviceName = reader.optionalFlag("setDeviceName");
  record.webviewConfig = reader.optionalRecord<WebviewConfig>("webviewConfig");
  record.splashScreenConfig = reader.optionalRecord<SplashScreenConfig>("splashScreenConfig");
  record.sentryConfig = reader.optionalRecord<SentryConfig>("sentryConfig");
  record.fontConfig = reader.optionalRecord<FontConfig>("fontConfig");
  return reader.finish(std::move(record));
}

// Optional fields are written even when empty, as null, so every key appears in the result and a
// read gives the same empty optionals back. For nested records toJsonValue calls the record's own
// toJson().
QJsonObject FeatureConfig::toJson() const {
  return {{"localStorageDir", toJsonValue(localStorageDir)},
          {"logsStorageDir", toJsonValue(logsStorageDir)},
          {"appDisplayName", appDisplayName},
          {"tmsType", tmsType},
          {"localization", localization.toJson()},
          {"servers", toJsonArray(servers)},
          {"pinBasedActivationConfig", toJsonValue(pinBasedActivationConfig)},
          {"handleTimeout", toJsonValue(handleTimeout)},
          {"handleNoNetworkCase", toJsonValue(handleNoNetworkCase)},
          {"trlConfig", toJsonValue(trlConfig)},
          {"tokenLoginConfig", toJsonValue(tokenLoginConfig)},
          {"forgotPinUrl", toJsonValue(forgotPinUrl)},
          {"supportUrl", toJsonValue(supportUrl)},
          {"termsUrl", toJsonValue(termsUrl)},
          {"conditionUrl", toJsonValue(conditionUrl)},
          {"privacyUrl", toJsonValue(privacyUrl)},
          {"trelluHelpUrls", toJsonValue(trelluHelpUrls)},
          {"transactionUrl", toJsonValue(transactionUrl)},
          {"setDeviceName", toJsonValue(setDeviceName)},
          {"webviewConfig", toJsonValue(webviewConfig)},
          {"splashScreenConfig", toJsonValue(splashScreenConfig)},
          {"sentryConfig", toJsonValue(sentryConfig)},
          {"fontConfig", toJsonValue(fontConfig)}};
}

// Throws a std::logic_error that names "FeatureConfig.instance" while the record is not set.
const FeatureConfig& FeatureConfig::instance() { return internal::featureConfigInstance().get(); }

}  // namespace rododez::config
