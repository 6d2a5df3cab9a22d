#pragma once

#include "idp/headless_v2/models/form_enums.h"
#include "idp/headless_v2/models/form_model.h"

#include <QString>

namespace rododez::idp {

// The client id of each flow purpose.
struct ClientIdConfig {
  QString login;
  QString subsequentLogin;
  QString changePin;
  QString forgotPin;
  QString removeDevice;
  QString removeUserAuth;

  static ClientIdConfig fromMap(const JsonObject& object);
  [[nodiscard]] const QString& forScope(JsonFormScope scope) const;

  friend bool operator==(const ClientIdConfig&, const ClientIdConfig&) = default;
};

// The form flow's configuration, "headless_v2_config.json" in the first server's folder.
struct HeadlessV2ConfigModel {
  static constexpr auto kFileName = "headless_v2_config.json";

  QString redirectUrl;
  QString baseAuthUrl;
  QString scope;
  ClientIdConfig clientIds;

  // Raise FormReadError; "useHeadlessV2" must be present as a bool, its value is not used.
  static HeadlessV2ConfigModel fromJson(const QString& text);
  static HeadlessV2ConfigModel fromMap(const JsonObject& object);

  friend bool operator==(const HeadlessV2ConfigModel&, const HeadlessV2ConfigModel&) = default;
};

}  // namespace rododez::idp
