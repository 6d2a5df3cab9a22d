#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

namespace rododez::transactions {

// A transaction text that does not have the shape of its format; the parser then shows the text
// as plain text.
class TransactionFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace json_reading {

// Decodes a JSON text so that integers stay apart from numbers written with a fraction or an
// exponent (the JSON reader folds 2.0 into the integer 2): each such number is kept as a marked
// text that only `number` accepts. None when the text is not a JSON object.
std::optional<QJsonObject> decodeObject(const QString& text);

// Every key is optional unless read with `required`: an absent or null value gives the default,
// a value of another JSON type fails the whole text.
QString text(const QJsonObject& object, const char* key);
// A JSON number written without fraction or exponent that fits 64 bits; 2.0 is not an integer.
qint64 integer(const QJsonObject& object, const char* key);
double number(const QJsonObject& object, const char* key);
QList<QString> texts(const QJsonObject& object, const char* key);

// Whether `value` is a JSON number written as an integer.
bool isInteger(const QJsonValue& value);

template <typename T>
std::optional<T> record(const QJsonObject& object, const char* key,
                        const std::function<T(const QJsonObject&)>& read) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (value.isUndefined() || value.isNull()) return std::nullopt;
  if (!value.isObject()) {
    throw TransactionFormatError(std::string("\"") + key + "\" is not an object");
  }
  return read(value.toObject());
}

// A list of records; `required` lists fail the text when absent or null.
template <typename T>
QList<T> records(const QJsonObject& object, const char* key, bool required,
                 const std::function<T(const QJsonObject&)>& read) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (value.isUndefined() || value.isNull()) {
    if (required) throw TransactionFormatError(std::string("\"") + key + "\" is missing");
    return {};
  }
  if (!value.isArray()) {
    throw TransactionFormatError(std::string("\"") + key + "\" is not an array");
  }
  QList<T> result;
  for (const QJsonValue& entry : value.toArray()) {
    if (!entry.isObject()) {
      throw TransactionFormatError(std::string("an entry of \"") + key + "\" is not an object");
    }
    result.append(read(entry.toObject()));
  }
  return result;
}

template <typename T>
QJsonArray writeAll(const QList<T>& list) {
  QJsonArray array;
  for (const T& entry : list) array.append(entry.toJson());
  return array;
}

}  // namespace json_reading
}  // namespace rododez::transactions
