/*
 * Builds the engine's start event from the init model. The version text is parsed as JSON, read
 * into an `AppVersion` and checked for two fields the reader leaves optional; then the version
 * fields, certificates and configurations are copied into the event. The first check that fails
 * ends the build with its error, so no half-filled event is returned.
 */
#include "bridge/cx_event_builder/start_event_builder.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cstdint>
#include <vector>

namespace rododez::bridge {
namespace {

std::vector<std::uint8_t> toBytes(const QByteArray& bytes) {
  // Two pointers select the vector's range constructor, so the bytes between them are copied; an
  // empty array gives an empty vector.
  return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
          reinterpret_cast<const std::uint8_t*>(bytes.constData()) + bytes.size()};
}

std::optional<std::vector<std::uint8_t>> toOptionalBytes(const std::optional<QByteArray>& bytes) {
  // Absent stays absent, while a present but empty array becomes a present, empty vector.
  if (!bytes) return std::nullopt;
  return toBytes(*bytes);
}

}  // namespace

std::expected<events::StartEventT, ModelException> StartEventBuilder::buildStartEvent(
    const CxSdkInitModel& model) {
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(model.appVersion.toUtf8(), &parseError);
  // `[1]` parses without an error yet is no object, so both tests are needed.
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
    return std::unexpected(
        ModelException(QStringLiteral("AppVersion: the version text is not a JSON object")));
  }
  auto appVersion = AppVersion::fromJson(document.object());
  if (!appVersion) return std::unexpected(appVersion.error());
  // Optional for the reader, but the engine start cannot do without them.
  if (!appVersion->windowsMinorVersion) {
    return std::unexpected(ModelException(
        QStringLiteral("AppVersion: windowsMinorVersion is required to start the engine")));
  }
  if (!appVersion->windowsAppName) {
    return std::unexpected(ModelException(
        QStringLiteral("AppVersion: windowsAppName is required to start the engine")));
  }

  events::StartEventT event;
  event.locale = appVersion->locale.toStdString();
  events::VersionT version;
  version.majorVersion = appVersion->majorVersion;
  version.minorVersion = *appVersion->windowsMinorVersion;
  version.buildNumber = appVersion->buildNumber;
  event.version = std::move(version);
  event.windowsAppName = appVersion->windowsAppName->toStdString();
  event.componentConfiguration = model.componentConfiguration.toStdString();
  event.qirnCertificates = toOptionalBytes(model.qirnCertificates);
  event.engineConfiguration = toBytes(model.engineConfiguration);
  event.iamCertificates = toOptionalBytes(model.iamCertificates);
  event.tiloriaCertificates = toOptionalBytes(model.tiloriaCertificates);
  return event;
}

}  // namespace rododez::bridge
