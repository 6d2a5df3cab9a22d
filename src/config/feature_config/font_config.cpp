/*
 * Converts the two font settings to and from JSON; both are read as optional.
 */
#include "config/feature_config/font_config.h"

#include "config/config_reader.h"

namespace rododez::config {

std::expected<FontConfig, ConfigError> FontConfig::fromJson(const QJsonObject& json) {
  ConfigReader reader(json);
  FontConfig record;
  record.enableLocalFont = reader.optionalFlag("enableLocalFont");
  record.fontFamily = reader.optionalText("fontFamily");
  return reader.finish(std::move(record));
}

QJsonObject FontConfig::toJson() const {
  // The keys must be spelled as in `fromJson`, or a written record would not read back.
  return {{"enableLocalFont", toJsonValue(enableLocalFont)},
          {"fontFamily", toJsonValue(fontFamily)}};
}

}  // namespace rododez::config
