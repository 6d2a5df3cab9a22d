/*
 * Holds the font settings as two optionals, with conversion to and from JSON.
 */
#pragma once

#include <QJsonObject>
#include <QString>
#include <expected>
#include <optional>

#include "config/config_error.h"

namespace rododez::config {

// The font of the application theme.
struct FontConfig {
  // Nothing in the type ties it to `fontFamily`: either can be present without the other.
  std::optional<bool> enableLocalFont;
  std::optional<QString> fontFamily;

  static std::expected<FontConfig, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  friend bool operator==(const FontConfig&, const FontConfig&) = default;
};

}  // namespace rododez::config
