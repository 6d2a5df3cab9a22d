/*
 * Reads typed values out of a JSON object for the page and error records. Each public reader
 * passes its key through present(), which turns absent and null into nothing, then checks the type
 * and hands a mismatch to wrongType(), whose exception ends the whole reading.
 */
#include "onboarding/trellu_data/models/json_reading.h"

namespace rododez::onboarding::json {
namespace {

std::optional<QJsonValue> present(const QJsonObject& object, const char* key) {
  const auto found = object.constFind(QLatin1String(key));
  // Null counts as absent, so the nulls that json::value() writes read back as nothing.
  if (found == object.constEnd() || found->isNull() || found->isUndefined()) return std::nullopt;
  return *found;
}

[[noreturn]] void wrongType(const char* key, const char* expected) {
  // A number under "font" read by text() gives the message: "font" is not a text.
  throw PageConfigTypeError(std::string("\"") + key + "\" is not " + expected);
}

}  // namespace

std::optional<QString> text(const QJsonObject& object, const char* key) {
  auto found = present(object, key);
  if (!found) return std::nullopt;
  if (!found->isString()) wrongType(key, "a text");
  return found->toString();
}

std::optional<bool> flag(const QJsonObject& object, const char* key) {
  auto found = present(object, key);
  if (!found) return std::nullopt;
  if (!found->isBool()) wrongType(key, "a flag");
  return found->toBool();
}

std::optional<QJsonObject> object(const QJsonObject& object, const char* key) {
  auto found = present(object, key);
  if (!found) return std::nullopt;
  if (!found->isObject()) wrongType(key, "an object");
  return found->toObject();
}

std::optional<QJsonArray> array(const QJsonObject& object, const char* key) {
  auto found = present(object, key);
  if (!found) return std::nullopt;
  if (!found->isArray()) wrongType(key, "a list");
  return found->toArray();
}

}  // namespace rododez::onboarding::json
