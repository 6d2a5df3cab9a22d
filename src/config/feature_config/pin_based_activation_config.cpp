/*
 * Converts the activation settings to and from JSON as two small records inside an outer one. The
 * keys on both levels are read as optional, so an outer record can exist with neither part, or
 * with a part whose own fields are empty.
 */
#include "config/feature_config/pin_based_activation_config.h"

#include "config/config_reader.h"

namespace rododez::config {

std::expected<UsernameValidation, ConfigError> UsernameValidation::fromJson(
    const QJsonObject& json) {
  ConfigReader reader(json);
  UsernameValidation record;
  record.convertUserIdUpperCase = reader.optionalFlag("convertUserIdUpperCase");
  // Kept as plain text; it is neither interpreted nor applied to a user name here.
  record.emailValidation = reader.optionalText("emailValidation");
  return reader.finish(std::move(record));
}

QJsonObject UsernameValidation::toJson() const {
  return {{"convertUserIdUpperCase", toJsonValue(convertUserIdUpperCase)},
          {"emailValidation", toJsonValue(emailValidation)}};
}

std::expected<PinTextField, ConfigError> PinTextField::fromJson(const QJsonObject& json) {
  ConfigReader reader(json);
  PinTextField record;
  record.validation = reader.optionalText("validation");
  record.textInputType = reader.optionalText("textInputType");
  return reader.finish(std::move(record));
}

QJsonObject PinTextField::toJson() const {
  return {{"validation", toJsonValue(validation)}, {"textInputType", toJsonValue(textInputType)}};
}

std::expected<PinBasedActivationConfig, ConfigError> PinBasedActivationConfig::fromJson(
    const QJsonObject& json) {
  ConfigReader reader(json);
  PinBasedActivationConfig record;
  // The template argument picks the nested record type, which the compiler could not deduce from
  // the key text.
  record.usernameValidation = reader.optionalRecord<UsernameValidation>("usernameValidation");
  record.pinTextField = reader.optionalRecord<PinTextField>("pinTextField");
  return reader.finish(std::move(record));
}

QJsonObject PinBasedActivationConfig::toJson() const {
  return {{"usernameValidation", toJsonValue(usernameValidation)},
          {"pinTextField", toJsonValue(pinTextField)}};
}

}  // namespace rododez::config
