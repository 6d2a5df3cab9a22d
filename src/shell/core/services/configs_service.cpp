#include "shell/core/services/configs_service.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include "config/config_instances.h"

namespace rododez::shell {

namespace {

QString serverFile(const QString& serverName, const char* fileName) {
  return serverName + QLatin1Char('/') + QLatin1String(fileName);
}

}  // namespace

std::expected<QJsonObject, ConfigError> ConfigsService::readJsonObject(
    const StorageService& storage, const QString& name) {
  const auto text = storage.readAssetAsString(name);
  if (!text) {
    const auto kind = text.error().kind == AssetError::Kind::Encoding
                          ? ConfigError::Kind::Encoding
                          : ConfigError::Kind::FileSystem;
    return std::unexpected(ConfigError{kind, name, {}, text.error().message});
  }
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    return std::unexpected(ConfigError{ConfigError::Kind::Format,
                                       name,
                                       {},
                                       QStringLiteral("not valid JSON: %1 at offset %2")
                                           .arg(parseError.errorString())
                                           .arg(parseError.offset)});
  }
  if (!document.isObject()) {
    return std::unexpected(ConfigError{
        ConfigError::Kind::Type, name, {}, QStringLiteral("the top level is not a JSON object")});
  }
  return document.object();
}

std::expected<QString, ConfigError> ConfigsService::firstServerName(const FeatureConfig& feature) {
  if (feature.servers.isEmpty()) {
    return std::unexpected(ConfigError{
        ConfigError::Kind::NoElement, QLatin1String(FeatureConfig::kFileName),
        QStringLiteral("servers"), QStringLiteral("no element: the list of servers is empty")});
  }
  return feature.servers.first().name;
}

std::expected<StartupConfigs, ConfigError> ConfigsService::read(const StorageService& storage) {
  StartupConfigs configs;

  auto app = readConfigFile<AppConfig>(storage, QLatin1String(AppConfig::kFileName));
  if (!app) {
    return std::unexpected(app.error());
  }
  configs.app = std::move(*app);

  auto colors = readConfigFile<ColorConfig>(storage, QLatin1String(ColorConfig::kFileName));
  if (!colors) {
    return std::unexpected(colors.error());
  }
  configs.colors = std::move(*colors);

  auto feature = readConfigFile<FeatureConfig>(storage, QLatin1String(FeatureConfig::kFileName));
  if (!feature) {
    return std::unexpected(feature.error());
  }
  configs.feature = std::move(*feature);

  const auto server = firstServerName(configs.feature);
  if (!server) {
    return std::unexpected(server.error());
  }

  auto cx = readConfigFile<CxConfig>(storage, serverFile(*server, CxConfig::kFileName));
  if (!cx) {
    return std::unexpected(cx.error());
  }
  configs.cx = std::move(*cx);

  auto version =
      readConfigFile<AppVersionConfig>(storage, serverFile(*server, AppVersionConfig::kFileName));
  if (!version) {
    return std::unexpected(version.error());
  }
  configs.version = std::move(*version);
  return configs;
}

std::expected<void, ConfigError> ConfigsService::init(const StorageService& storage) {
  if (internal::featureConfigInstance().isSet()) {
    return std::unexpected(ConfigError{ConfigError::Kind::State,
                                       {},
                                       {},
                                       QStringLiteral("the configuration has already been read")});
  }
  auto configs = read(storage);
  if (!configs) {
    return std::unexpected(configs.error());
  }
  internal::colorConfigInstance().set(std::move(configs->colors));
  internal::featureConfigInstance().set(std::move(configs->feature));
  internal::cxConfigInstance().set(std::move(configs->cx));
  internal::appVersionConfigInstance().set(std::move(configs->version));
  return {};
}

void ConfigsService::release() {
  internal::colorConfigInstance().reset();
  internal::featureConfigInstance().reset();
  internal::cxConfigInstance().reset();
  internal::appVersionConfigInstance().reset();
}

std::expected<IdpConfigModel, ConfigError> ConfigsService::readIdpConfig(
    const StorageService& storage, const QString& serverName) {
  return readConfigFile<IdpConfigModel>(storage, serverFile(serverName, IdpConfigModel::kFileName));
}

}  // namespace rododez::shell
