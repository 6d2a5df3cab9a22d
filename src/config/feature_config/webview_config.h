#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <expected>

#include "config/config_error.h"

namespace rododez::config {

// Read at start-up and checked, but used by no screen. Every key is required once the record is
// present.
struct WebviewConfig {
  bool enableWebview = false;
  QString logoutUrl;
  QString settingsUrl;
  QString transactionVerificationUrl;
  QString changePinUrl;
  QString changePinSuccessUrl;
  QMap<QString, QString> idpTokenUrl;
  QMap<QString, QString> mainUrl;

  static std::expected<WebviewConfig, ConfigError> fromJson(const QJsonObject& json);
  [[nodiscard]] QJsonObject toJson() const;

  friend bool operator==(const WebviewConfig&, const WebviewConfig&) = default;
};

}  // namespace rododez::config
