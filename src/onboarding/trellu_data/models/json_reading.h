#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

namespace rododez::onboarding {

// A present value of the page configuration or the error document has the wrong JSON type. The
// whole reading fails; a partly read document is never used.
class PageConfigTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace json {

// Absent and null keys give nothing; any other type than the one asked for throws.
std::optional<QString> text(const QJsonObject& object, const char* key);
std::optional<bool> flag(const QJsonObject& object, const char* key);
std::optional<QJsonObject> object(const QJsonObject& object, const char* key);
std::optional<QJsonArray> array(const QJsonObject& object, const char* key);

template <typename Record>
std::optional<Record> record(const QJsonObject& json, const char* key) {
  auto nested = object(json, key);
  if (!nested) return std::nullopt;
  return Record::fromJson(*nested);
}

// A list whose elements must all be objects, read in array order.
template <typename Record>
std::optional<QList<Record>> list(const QJsonObject& json, const char* key) {
  auto values = array(json, key);
  if (!values) return std::nullopt;
  QList<Record> records;
  for (const QJsonValue& value : *values) {
    if (!value.isObject()) {
      throw PageConfigTypeError(std::string("An element of \"") + key + "\" is not an object");
    }
    records.append(Record::fromJson(value.toObject()));
  }
  return records;
}

inline QJsonValue value(const std::optional<QString>& text) {
  return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}
inline QJsonValue value(const std::optional<bool>& flag) {
  return flag ? QJsonValue(*flag) : QJsonValue(QJsonValue::Null);
}
template <typename Record>
QJsonValue value(const std::optional<Record>& record) {
  return record ? QJsonValue(record->toJson()) : QJsonValue(QJsonValue::Null);
}
template <typename Record>
QJsonValue value(const std::optional<QList<Record>>& records) {
  if (!records) return QJsonValue(QJsonValue::Null);
  QJsonArray array;
  for (const auto& record : *records) array.append(record.toJson());
  return array;
}

}  // namespace json
}  // namespace rododez::onboarding
