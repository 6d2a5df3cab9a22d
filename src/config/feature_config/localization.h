#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <expected>

#include "config/config_error.h"

namespace rododez::config {

// The languages the program offers ("localization" of the feature configuration).
struct Localization {
  QString defaultLanguage;
  QStringList supportedLanguages;

  static std::expected<Localization, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  friend bool operator==(const Localization&, const Localization&) = default;
};

}  // namespace rododez::config
