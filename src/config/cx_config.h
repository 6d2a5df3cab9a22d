#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

#include "config/config_error.h"

namespace rododez::config {

// Read at start-up and checked, but used by no screen.
struct IamConfig {
  QString clientId;
  QString serverUrl;
  QString redirectUri;
  QStringList trustedSslServerCerts;

  static std::expected<IamConfig, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  friend bool operator==(const IamConfig&, const IamConfig&) = default;
};

// "cx_config.json" in the first server's folder: the back-end variant and the engine features in
// use. The engine also receives the file's whole text and reads keys of its own from it.
struct CxConfig {
  static constexpr auto kFileName = "cx_config.json";
  // The two back-end variants, compared as exact text.
  static constexpr auto kVokasBackend = "vokas";
  static constexpr auto kZephonBackend = "zephon";

  bool useQirn = false;
  bool useTokenBasedLogin = false;
  bool useTiloria = false;
  QString vyrServerBackend;
  std::optional<IamConfig> iam;

  static std::expected<CxConfig, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  // The record read at start-up; throws std::logic_error before ConfigsService::init has run.
  static const CxConfig& instance();

  friend bool operator==(const CxConfig&, const CxConfig&) = default;
};

}  // namespace rododez::config
