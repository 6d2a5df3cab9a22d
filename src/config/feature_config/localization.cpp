/*
 * Converts the language settings to and from JSON, with both keys read as required.
 */
#include "config/feature_config/localization.h"

#include "config/config_reader.h"

namespace rododez::config {

std::expected<Localization, ConfigError> Localization::fromJson(const QJsonObject& json) {
  ConfigReader reader(json);
  Localization record;
  record.defaultLanguage = reader.requiredText("defaultLanguage");
  record.supportedLanguages = reader.requiredTextList("supportedLanguages");
  // The reads above are not tested one by one; the record or the error comes out of `finish`
  // alone.
  return reader.finish(std::move(record));
}

QJsonObject Localization::toJson() const {
  return {{"defaultLanguage", defaultLanguage},
          {"supportedLanguages", toJsonArray(supportedLanguages)}};
}

}  // namespace rododez::config
