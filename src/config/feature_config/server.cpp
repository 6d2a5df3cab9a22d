/*
 * Converts one server entry, a name and its tenant list, to and from JSON.
 */
#include "config/feature_config/server.h"

#include "config/config_reader.h"

namespace rododez::config {

std::expected<Server, ConfigError> Server::fromJson(const QJsonObject& json) {
  ConfigReader reader(json);
  Server record;
  record.name = reader.requiredText("name");
  record.tenants = reader.requiredTextList("tenants");
  // `record` is moved from here, so nothing may read it afterwards.
  return reader.finish(std::move(record));
}

QJsonObject Server::toJson() const { return {{"name", name}, {"tenants", toJsonArray(tenants)}}; }

}  // namespace rododez::config
