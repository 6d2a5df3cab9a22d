/*
 * Reads and writes the four per-language texts for the tagged `LanguageUrls` types, which wrap
 * these two functions so that the shared layout is coded once.
 */
#include "config/feature_config/language_urls.h"

#include "config/config_reader.h"

namespace rododez::config {

std::expected<LanguageUrlFields, ConfigError> readLanguageUrls(const QJsonObject& json) {
  ConfigReader reader(json);
  LanguageUrlFields fields;
  // A further language needs a field, a read here and a pair in `writeLanguageUrls`.
  fields.en = reader.optionalText("en");
  fields.de = reader.optionalText("de");
  fields.fr = reader.optionalText("fr");
  fields.it = reader.optionalText("it");
  return reader.finish(std::move(fields));
}

QJsonObject writeLanguageUrls(const LanguageUrlFields& fields) {
  return {{"en", toJsonValue(fields.en)},
          {"de", toJsonValue(fields.de)},
          {"fr", toJsonValue(fields.fr)},
          {"it", toJsonValue(fields.it)}};
}

}  // namespace rododez::config
