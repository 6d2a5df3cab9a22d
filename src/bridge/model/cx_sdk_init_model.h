#pragma once

#include "bridge/exception/sdk_event_exception.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <expected>
#include <optional>

namespace rododez::bridge {

// Input of the engine start, read by the start-up service from the configuration files of the
// first configured server.
struct CxSdkInitModel {
  // The JSON text of "vokas_config.json", read as an AppVersion.
  QString appVersion;
  // The JSON text of "cx_config.json", handed to the engine unread.
  QString componentConfiguration;
  // "qirn_trusted_certs.pem", only when `useQirn` is true.
  std::optional<QByteArray> qirnCertificates;
  // "sdk_config.xml" or "sdk_config.jwt".
  QByteArray engineConfiguration;
  // "iam_trusted_certs.pem", only when `useTokenBasedLogin` is true.
  std::optional<QByteArray> iamCertificates;
  // "tiloria_service_certs.pem", only when `useTiloria` is true.
  std::optional<QByteArray> tiloriaCertificates;

  friend bool operator==(const CxSdkInitModel&, const CxSdkInitModel&) = default;
};

// The application version as the engine start needs it; each field has a JSON key of its name.
struct AppVersion {
  QString appName;
  std::optional<QString> macAppName;
  std::optional<QString> windowsAppName;
  QString locale;
  int majorVersion = 0;
  int minorVersion = 0;
  std::optional<int> macOsMinorVersion;
  std::optional<int> windowsMinorVersion;
  int buildNumber = 0;

  // Required texts must be texts, optional texts texts or null, integers numbers (truncated
  // toward zero); a missing required key or a wrong type is a failure.
  static std::expected<AppVersion, ModelException> fromJson(const QJsonObject& json);
  // All nine keys; absent values as null.
  [[nodiscard]] QJsonObject toJson() const;
  // "AppVersion(appName: ..., ..., buildNumber: ...)", absent values as "null".
  [[nodiscard]] QString toString() const;

  friend bool operator==(const AppVersion&, const AppVersion&) = default;
};

std::size_t qHash(const AppVersion& value, std::size_t seed = 0) noexcept;

}  // namespace rododez::bridge

template <>
struct std::hash<rododez::bridge::AppVersion> {
  std::size_t operator()(const rododez::bridge::AppVersion& value) const noexcept {
    return rododez::bridge::qHash(value);
  }
};
