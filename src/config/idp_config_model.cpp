/*
 * Converts the one required setting, the tenant id, to and from JSON.
 */
#include "config/idp_config_model.h"

#include "config/config_reader.h"

namespace rododez::config {

std::expected<IdpConfigModel, ConfigError> IdpConfigModel::fromJson(const QJsonObject& json) {
  ConfigReader reader(json);
  IdpConfigModel record;
  record.tenantId = reader.requiredText("tenantId");
  return reader.finish(std::move(record));
}

// The outer braces form the list of pairs, the inner ones its single pair.
QJsonObject IdpConfigModel::toJson() const { return {{"tenantId", tenantId}}; }

}  // namespace rododez::config
