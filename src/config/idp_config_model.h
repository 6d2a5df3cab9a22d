#pragma once

#include <QJsonObject>
#include <QString>
#include <expected>

#include "config/config_error.h"

namespace rododez::config {

// "idp_config.json" in the first server's folder, identity-provider variant only.
struct IdpConfigModel {
  static constexpr auto kFileName = "idp_config.json";

  QString tenantId;

  static std::expected<IdpConfigModel, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  friend bool operator==(const IdpConfigModel&, const IdpConfigModel&) = default;
};

}  // namespace rododez::config
