/*
 * Describes two groups of activation settings and the outer record that holds them, each able to
 * convert itself to and from JSON.
 */
#pragma once

#include <QJsonObject>
#include <QString>
#include <expected>
#include <optional>

#include "config/config_error.h"

namespace rododez::config {

// Read at start-up and checked, but used by no screen.
struct UsernameValidation {
  std::optional<bool> convertUserIdUpperCase;
  std::optional<QString> emailValidation;

  static std::expected<UsernameValidation, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  friend bool operator==(const UsernameValidation&, const UsernameValidation&) = default;
};

// Both fields are free texts: the type sets no list of accepted values for `textInputType`, so
// callers must cope with one they do not know.
struct PinTextField {
  std::optional<QString> validation;
  std::optional<QString> textInputType;

  static std::expected<PinTextField, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  friend bool operator==(const PinTextField&, const PinTextField&) = default;
};

// Absence has two levels: `usernameValidation` may be missing, or present with `emailValidation`
// missing, so test the outer optional before reaching into the inner one.
struct PinBasedActivationConfig {
  std::optional<UsernameValidation> usernameValidation;
  std::optional<PinTextField> pinTextField;

  static std::expected<PinBasedActivationConfig, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  friend bool operator==(const PinBasedActivationConfig&,
                         const PinBasedActivationConfig&) = default;
};

}  // namespace rododez::config
