#pragma once

#include <QJsonObject>
#include <expected>
#include <optional>

#include "config/config_error.h"

namespace rododez::config {

// Read at start-up and checked, but used by no screen. The address maps keep their values as read.
struct TokenLoginConfig {
  std::optional<bool> enableTokenLogin;
  std::optional<QJsonObject> tokenLoginUrl;
  std::optional<QJsonObject> tokenActivationUrl;
  std::optional<QJsonObject> transactionVerificationUrl;
  std::optional<QJsonObject> changePinUrl;
  std::optional<QJsonObject> tokenUrl;

  static std::expected<TokenLoginConfig, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  friend bool operator==(const TokenLoginConfig&, const TokenLoginConfig&) = default;
};

}  // namespace rododez::config
