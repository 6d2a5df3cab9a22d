/*
 * Reads typed fields out of JSON objects while keeping 2 and 2.0 apart. `decodeObject` first
 * rewrites the raw text so that numbers with a fraction or exponent become marked strings, then
 * parses it. The field readers know the mark: `number` turns it back into a value, while the
 * readers for texts and integers refuse it. Objects must therefore come through `decodeObject` for
 * that distinction to hold.
 */
#include "transactions/tms/data/models/json_reading.h"

#include <QJsonDocument>
#include <QVariant>

namespace rododez::transactions::json_reading {
namespace {

std::string quoted(const char* key) { return std::string("\"") + key + "\""; }

// Marks a number written with a fraction or an exponent; a control character cannot stand
// unescaped in a JSON text, so no text the bank writes starts like this by accident.
const QString kFractionMark = QStringLiteral("\u0001\uFDD0F:");

bool isMarked(const QJsonValue& value) {
  return value.isString() && value.toString().startsWith(kFractionMark);
}

bool isNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Copies the text byte by byte and changes only number tokens outside strings: in
// {"a":2.0,"b":"2.0"} the first value is wrapped as a marked string, the second is left alone.
QByteArray markFractions(const QByteArray& json) {
  // The mark as it is written inside a JSON text.
  const QByteArray mark = QByteArrayLiteral("\\u0001\\uFDD0F:");
  QByteArray out;
  out.reserve(json.size() + 16);
  bool inString = false;
  qsizetype i = 0;
  while (i < json.size()) {
    const char c = json[i];
    if (inString) {
      out += c;
      // An escape is copied as a pair, so the quote in \" does not end the string early.
      if (c == '\\' && i + 1 < json.size()) {
        out += json[i + 1];
        i += 2;
        continue;
      }
      if (c == '"') inString = false;
      ++i;
      continue;
    }
    if (c == '"') {
      inString = true;
      out += c;
      ++i;
      continue;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      qsizetype end = i;
      while (end < json.size() && isNumberChar(json[end])) ++end;
      const QByteArray token = json.mid(i, end - i);
      // 12 passes through unchanged; 1.5 and 1e3 are wrapped.
      if (token.contains('.') || token.contains('e') || token.contains('E')) {
        out += '"' + mark + token + '"';
      } else {
        out += token;
      }
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace

std::optional<QJsonObject> decodeObject(const QString& text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(markFractions(text.toUtf8()), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object();
}

// A marked number is a string and fails the first test. An integer too large for 64 bits is kept
// by Qt as a double and fails the second.
bool isInteger(const QJsonValue& value) {
  if (!value.isDouble()) return false;
  // The reader keeps numbers written as integers apart from those with a fraction or exponent.
  return value.toVariant().typeId() == QMetaType::LongLong;
}

QString text(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (value.isUndefined() || value.isNull()) return {};
  // A marked number looks like a string to Qt, so it needs its own test; otherwise 2.0 would pass
  // as a text, mark included.
  if (!value.isString() || isMarked(value)) {
    throw TransactionFormatError(quoted(key) + " is not a text");
  }
  return value.toString();
}

qint64 integer(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (value.isUndefined() || value.isNull()) return 0;
  if (!isInteger(value)) throw TransactionFormatError(quoted(key) + " is not an integer");
  return value.toVariant().toLongLong();
}

double number(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (value.isUndefined() || value.isNull()) return 0;
  if (isMarked(value)) {
    bool ok = false;
    const double number = value.toString().mid(kFractionMark.size()).toDouble(&ok);
    // If the conversion fails, the value is still a string, so the type check below throws.
    if (ok) return number;
  }
  if (!value.isDouble()) throw TransactionFormatError(quoted(key) + " is not a number");
  return value.toDouble();
}

QList<QString> texts(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (value.isUndefined() || value.isNull()) return {};
  if (!value.isArray()) throw TransactionFormatError(quoted(key) + " is not an array");
  QList<QString> result;
  for (const QJsonValue& entry : value.toArray()) {
    // One wrong entry, null included, fails the whole list rather than being skipped.
    if (!entry.isString() || isMarked(entry))
      throw TransactionFormatError(quoted(key) + " holds a non-text entry");
    result.append(entry.toString());
  }
  return result;
}

}  // namespace rododez::transactions::json_reading
