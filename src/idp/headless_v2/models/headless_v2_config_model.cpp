#include "idp/headless_v2/models/headless_v2_config_model.h"

#include "idp/headless_v2/models/json_read.h"

namespace rododez::idp {

using namespace json;

ClientIdConfig ClientIdConfig::fromMap(const JsonObject& object) {
  ClientIdConfig config;
  config.login = reqString(object, QStringLiteral("login"));
  config.subsequentLogin = reqString(object, QStringLiteral("subsequentLogin"));
  config.changePin = reqString(object, QStringLiteral("changePin"));
  config.forgotPin = reqString(object, QStringLiteral("forgotPin"));
  config.removeDevice = reqString(object, QStringLiteral("removeDevice"));
  config.removeUserAuth = reqString(object, QStringLiteral("removeUserAuth"));
  return config;
}

const QString& ClientIdConfig::forScope(JsonFormScope scope) const {
  switch (scope) {
    case JsonFormScope::login: return login;
    case JsonFormScope::subsequentLogin: return subsequentLogin;
    case JsonFormScope::removeDevice: return removeDevice;
    case JsonFormScope::changePin: return changePin;
    case JsonFormScope::removeUserAuth: return removeUserAuth;
    case JsonFormScope::forgotPin: return forgotPin;
  }
  return login;
}

HeadlessV2ConfigModel HeadlessV2ConfigModel::fromJson(const QString& text) {
  JsonValue value;
  try {
    value = parseJson(text);
  } catch (const JsonFormatError& error) {
    throw FormReadError(error.what());
  }
  if (!value.isObject()) throw FormReadError(QStringLiteral("the JSON text is not an object"));
  return fromMap(value.toObject());
}

HeadlessV2ConfigModel HeadlessV2ConfigModel::fromMap(const JsonObject& object) {
  (void)reqBool(object, QStringLiteral("useHeadlessV2"));
  HeadlessV2ConfigModel config;
  config.redirectUrl = reqString(object, QStringLiteral("redirectUrl"));
  config.baseAuthUrl = reqString(object, QStringLiteral("baseAuthUrl"));
  config.scope = reqString(object, QStringLiteral("scope"));
  config.clientIds = ClientIdConfig::fromMap(reqObject(object, QStringLiteral("clientIds")));
  return config;
}

}  // namespace rododez::idp
