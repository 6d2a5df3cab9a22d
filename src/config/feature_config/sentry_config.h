#pragma once

#include <QJsonObject>
#include <QString>
#include <expected>

#include "config/config_error.h"

namespace rododez::config {

// Crash and error reporting, started only when `enableSentry` is true.
struct SentryConfig {
  bool enableSentry = false;
  QString sentryDnsUrl;

  static std::expected<SentryConfig, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  friend bool operator==(const SentryConfig&, const SentryConfig&) = default;
};

}  // namespace rododez::config
