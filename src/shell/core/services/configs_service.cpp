/*
 * Loads the start-up configuration from storage into typed records and publishes them for the
 * whole process. Files are read one after another and the first error ends the reading. The
 * per-server files come last because their folder is the name of the first server in the feature
 * configuration. Publishing starts only after all files were read, and after a successful init()
 * another one needs release() first.
 */
#include "shell/core/services/configs_service.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include "config/config_instances.h"

namespace rododez::shell {

namespace {

// For a server named "main" and the file "cx_config.json" this gives "main/cx_config.json".
QString serverFile(const QString& serverName, const char* fileName) {
  return serverName + QLatin1Char('/') + QLatin1String(fileName);
}

}  // namespace

std::expected<QJsonObject, config::ConfigError> ConfigsService::readJsonObject(
    const StorageService& storage, const QString& name) {
  const auto text = storage.readAssetAsString(name);
  if (!text) {
    // Only an encoding failure keeps its own kind; other storage errors, a missing file among
    // them, are reported as FileSystem, with the storage's message kept.
    const auto kind = text.error().kind == AssetError::Kind::Encoding
                          ? config::ConfigError::Kind::Encoding
                          : config::ConfigError::Kind::FileSystem;
    return std::unexpected(config::ConfigError{kind, name, {}, text.error().message});
  }
  QJsonParseError parseError;
  // The parser takes UTF-8 bytes, so the offset reported below counts bytes, not characters, and
  // differs from the column in text with non-ASCII letters.
  const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    return std::unexpected(config::ConfigError{config::ConfigError::Kind::Format,
                                               name,
                                               {},
                                               QStringLiteral("not valid JSON: %1 at offset %2")
                                                   .arg(parseError.errorString())
                                                   .arg(parseError.offset)});
  }
  // An array such as [1, 2] is valid JSON and passes the parser, but the records are built from
  // keys, so it is refused here.
  if (!document.isObject()) {
    return std::unexpected(
        config::ConfigError{config::ConfigError::Kind::Type,
                            name,
                            {},
                            QStringLiteral("the top level is not a JSON object")});
  }
  return document.object();
}

std::expected<QString, config::ConfigError> ConfigsService::firstServerName(
    const config::FeatureConfig& feature) {
  // first() must not be called on an empty list, so this check has to stay ahead of it.
  if (feature.servers.isEmpty()) {
    return std::unexpected(config::ConfigError{
        config::ConfigError::Kind::NoElement, QLatin1String(config::FeatureConfig::kFileName),
        QStringLiteral("servers"), QStringLiteral("no element: the list of servers is empty")});
  }
  return feature.servers.first().name;
}

std::expected<StartupConfigs, config::ConfigError> ConfigsService::read(
    const StorageService& storage) {
  // Records are gathered in this local value; on an early return it is dropped with whatever was
  // already read.
  StartupConfigs configs;

  auto app =
      readConfigFile<config::AppConfig>(storage, QLatin1String(config::AppConfig::kFileName));
  if (!app) {
    return std::unexpected(app.error());
  }
  configs.app = std::move(*app);

  auto colors =
      readConfigFile<config::ColorConfig>(storage, QLatin1String(config::ColorConfig::kFileName));
  if (!colors) {
    return std::unexpected(colors.error());
  }
  configs.colors = std::move(*colors);

  auto feature = readConfigFile<config::FeatureConfig>(
      storage, QLatin1String(config::FeatureConfig::kFileName));
  if (!feature) {
    return std::unexpected(feature.error());
  }
  configs.feature = std::move(*feature);

  // Both paths below depend on this name, so the feature configuration must have been read by now.
  const auto server = firstServerName(configs.feature);
  if (!server) {
    return std::unexpected(server.error());
  }

  auto cx =
      readConfigFile<config::CxConfig>(storage, serverFile(*server, config::CxConfig::kFileName));
  if (!cx) {
    return std::unexpected(cx.error());
  }
  configs.cx = std::move(*cx);

  auto version = readConfigFile<config::AppVersionConfig>(
      storage, serverFile(*server, config::AppVersionConfig::kFileName));
  if (!version) {
    return std::unexpected(version.error());
  }
  configs.version = std::move(*version);
  return configs;
}

std::expected<void, config::ConfigError> ConfigsService::init(const StorageService& storage) {
  // The feature instance stands for all four, since init() sets them and release() resets them
  // together. Testing it first means a repeated call fails without reading a file.
  if (config::internal::featureConfigInstance().isSet()) {
    return std::unexpected(
        config::ConfigError{config::ConfigError::Kind::State,
                            {},
                            {},
                            QStringLiteral("the configuration has already been read")});
  }
  auto configs = read(storage);
  if (!configs) {
    return std::unexpected(configs.error());
  }
  // From here on nothing returns an error, so the four records are published together. The app
  // record is not among them, yet a broken app file still makes init() fail through read().
  config::internal::colorConfigInstance().set(std::move(configs->colors));
  config::internal::featureConfigInstance().set(std::move(configs->feature));
  config::internal::cxConfigInstance().set(std::move(configs->cx));
  config::internal::appVersionConfigInstance().set(std::move(configs->version));
  return {};
}

// Resetting the feature instance is what lets init() pass its first check again; a new record set
// here must be reset here too.
void ConfigsService::release() {
  config::internal::colorConfigInstance().reset();
  config::internal::featureConfigInstance().reset();
  config::internal::cxConfigInstance().reset();
  config::internal::appVersionConfigInstance().reset();
}

// Kept apart from read(), so a server without this file fails only this call and does not stop
// start-up. The caller names the server, which need not be the first one.
std::expected<config::IdpConfigModel, config::ConfigError> ConfigsService::readIdpConfig(
    const StorageService& storage, const QString& serverName) {
  return readConfigFile<config::IdpConfigModel>(
      storage, serverFile(serverName, config::IdpConfigModel::kFileName));
}

}  // namespace rododez::shell
