/*
 * Turns configuration text into a checked HeadlessV2ConfigModel and looks up client ids in it.
 * fromJson parses the text and passes the root object to fromMap, which reads the strings and lets
 * ClientIdConfig::fromMap read the nested "clientIds" object. Reading stops at the first member
 * that is missing, null or of the wrong kind, so no half-filled model is returned.
 */
#include "idp/headless_v2/models/headless_v2_config_model.h"

#include "idp/headless_v2/models/json_read.h"

namespace rododez::idp {

ClientIdConfig ClientIdConfig::fromMap(const JsonObject& object) {
  ClientIdConfig config;
  config.login = json::reqString(object, QStringLiteral("login"));
  config.subsequentLogin = json::reqString(object, QStringLiteral("subsequentLogin"));
  config.changePin = json::reqString(object, QStringLiteral("changePin"));
  config.forgotPin = json::reqString(object, QStringLiteral("forgotPin"));
  config.removeDevice = json::reqString(object, QStringLiteral("removeDevice"));
  config.removeUserAuth = json::reqString(object, QStringLiteral("removeUserAuth"));
  return config;
}

// The reference points into this object and must not outlive it.
const QString& ClientIdConfig::forScope(JsonFormScope scope) const {
  switch (scope) {
    case JsonFormScope::login: return login;
    case JsonFormScope::subsequentLogin: return subsequentLogin;
    case JsonFormScope::removeDevice: return removeDevice;
    case JsonFormScope::changePin: return changePin;
    case JsonFormScope::removeUserAuth: return removeUserAuth;
    case JsonFormScope::forgotPin: return forgotPin;
  }
  // Reached by a scope value that matches no case above.
  return login;
}

HeadlessV2ConfigModel HeadlessV2ConfigModel::fromJson(const QString& text) {
  JsonValue value;
  try {
    value = parseJson(text);
  } catch (const JsonFormatError& error) {
    // Callers then catch one type for bad text and bad members alike; the parser's message carries
    // the offset.
    throw FormReadError(error.what());
  }
  // Texts such as "[]" or "5" parse without error, but toObject() requires the object kind.
  if (!value.isObject()) throw FormReadError(QStringLiteral("the JSON text is not an object"));
  return fromMap(value.toObject());
}

HeadlessV2ConfigModel HeadlessV2ConfigModel::fromMap(const JsonObject& object) {
  (void)json::reqBool(object, QStringLiteral("useHeadlessV2"));
  HeadlessV2ConfigModel config;
  config.redirectUrl = json::reqString(object, QStringLiteral("redirectUrl"));
  config.baseAuthUrl = json::reqString(object, QStringLiteral("baseAuthUrl"));
  config.scope = json::reqString(object, QStringLiteral("scope"));
  config.clientIds = ClientIdConfig::fromMap(json::reqObject(object, QStringLiteral("clientIds")));
  return config;
}

}  // namespace rododez::idp
