/*
 * Typed access to the members of a JsonObject by key. Each reader looks its member up through
 * present(): the opt readers turn a nullptr from it into an empty result, the req readers into an
 * error. A member of another kind ends in wrongKind, which does not return, so the accessor after
 * the check meets its own kind. The orNull overloads go the other way, from an optional to a
 * JsonValue.
 */
#pragma once
// Strict member readers shared by the form and configuration records: a present member must have
// the stated kind, a required one must be present (null counts as absent).

#include "idp/headless_v2/models/form_model.h"
#include "idp/headless_v2/models/ordered_json.h"

#include <optional>

namespace rododez::idp::json {

// value is nullptr when a required member is absent or null, because the req readers pass on what
// present() gave them. The readers dereference value right after their check, which is sound only
// while this never returns.
[[noreturn]] void wrongKind(const QString& key, const char* expected, const JsonValue* value);

inline const JsonValue* present(const JsonObject& object, const QString& key) {
  const JsonValue* value = object.find(key);
  return value == nullptr || value->isNull() ? nullptr : value;
}

inline std::optional<QString> optString(const JsonObject& object, const QString& key) {
  const JsonValue* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->isString()) wrongKind(key, "String", value);
  return value->toString();
}

inline QString reqString(const JsonObject& object, const QString& key) {
  const JsonValue* value = present(object, key);
  if (value == nullptr || !value->isString()) wrongKind(key, "String", value);
  return value->toString();
}

inline std::optional<bool> optBool(const JsonObject& object, const QString& key) {
  const JsonValue* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->isBool()) wrongKind(key, "bool", value);
  return value->toBool();
}

inline bool reqBool(const JsonObject& object, const QString& key) {
  const JsonValue* value = present(object, key);
  if (value == nullptr || !value->isBool()) wrongKind(key, "bool", value);
  return value->toBool();
}

inline std::optional<std::int64_t> optInt(const JsonObject& object, const QString& key) {
  const JsonValue* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  // The parser decides the kind by spelling: 5 is accepted, while 5.0, 5e0 and whole numbers
  // beyond 64 bits are of the number kind and are refused.
  if (!value->isInteger()) wrongKind(key, "int", value);
  return value->toInteger();
}

// The pointer leads into data held by the given object, so it is usable only while that member
// stays in place.
inline const JsonObject* optObject(const JsonObject& object, const QString& key) {
  const JsonValue* value = present(object, key);
  if (value == nullptr) return nullptr;
  if (!value->isObject()) wrongKind(key, "Map", value);
  return &value->toObject();
}

inline const JsonObject& reqObject(const JsonObject& object, const QString& key) {
  const JsonValue* value = present(object, key);
  if (value == nullptr || !value->isObject()) wrongKind(key, "Map", value);
  return value->toObject();
}

// A list of records: every item must be an object.
template <typename Record, typename Read>
std::optional<std::vector<Record>> optList(const JsonObject& object, const QString& key,
                                           Read read) {
  const JsonValue* value = present(object, key);
  // An absent list gives nullopt, while an empty array gives a list with no records.
  if (value == nullptr) return std::nullopt;
  if (!value->isArray()) wrongKind(key, "List", value);
  std::vector<Record> records;
  records.reserve(value->toArray().size());
  for (const JsonValue& item : value->toArray()) {
    // A null item is refused here too, unlike a null member. For the key "items" the error names
    // "items[]".
    if (!item.isObject()) wrongKind(key + QStringLiteral("[]"), "Map", &item);
    records.push_back(read(item.toObject()));
  }
  return records;
}

inline JsonValue orNull(const std::optional<QString>& value) {
  // The member is written as an explicit null, which present() later reads as absent.
  return value ? JsonValue(*value) : JsonValue();
}
inline JsonValue orNull(const std::optional<bool>& value) {
  return value ? JsonValue(*value) : JsonValue();
}
inline JsonValue orNull(const std::optional<std::int64_t>& value) {
  return value ? JsonValue(*value) : JsonValue();
}

}  // namespace rododez::idp::json
