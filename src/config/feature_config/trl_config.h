#pragma once

#include <QJsonObject>
#include <QString>
#include <expected>
#include <optional>

#include "config/config_error.h"
#include "config/feature_config/language_urls.h"

namespace rododez::config {

// The onboarding flow. Its base address `trlUrl` may hold "{tenant}" placeholders.
struct TrlConfig {
  std::optional<QString> certs;
  std::optional<QString> trlUrl;
  std::optional<TrelluHelpUrls> trlHelpUrls;

  static std::expected<TrlConfig, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  friend bool operator==(const TrlConfig&, const TrlConfig&) = default;
};

}  // namespace rododez::config
