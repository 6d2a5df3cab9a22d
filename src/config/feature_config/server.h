#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <expected>

#include "config/config_error.h"

namespace rododez::config {

// A configured server. Only the first server and its first tenant are ever used; its name is the
// archive folder of the per-server files.
struct Server {
  QString name;
  QStringList tenants;

  static std::expected<Server, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  friend bool operator==(const Server&, const Server&) = default;
};

}  // namespace rododez::config
