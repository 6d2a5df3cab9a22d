/*
 * Looks keys up in one JSON object, checks the kind of each value and converts it, remembering the
 * first failure. The typed getters go through take(), which finds the value and turns silent once
 * error_ is set. A required getter replaces a missing result with a plain placeholder, so a
 * fromJson can fill field after field without testing and learns from finish() whether the values
 * count. The helpers at the end go the other way and build JSON from record fields.
 */
#include "config/config_reader.h"

#include <cmath>

namespace rododez::config {

namespace {

QString kindOf(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a flag");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a text");
    case QJsonValue::Array: return QStringLiteral("a list");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
  }
  return QStringLiteral("nothing");
}

// Integers are whole numbers that fit the engine's 32-bit fields; anything larger is refused here
// rather than cut down where it is used.
constexpr double kIntegerUpperBound = 2147483648.0;   // 2^31
// Both bounds are exclusive and are compared after the fraction is dropped: 2147483647.9 becomes
// 2147483647 and passes, 2147483648 does not, and -2147483648.5 becomes -2147483648 and passes.
constexpr double kIntegerLowerBound = -2147483649.0;  // -2^31 - 1

}  // namespace

QString ConfigReader::expected(const QString& kind, const QJsonValue& found) {
  return QStringLiteral("expected %1, found %2").arg(kind, kindOf(found));
}

// A later failure must not replace an earlier one. The file stays empty because the reader is
// given only an object, not where it came from.
void ConfigReader::fail(const QString& keyPath, const QString& detail) {
  if (!error_) {
    error_ = ConfigError{ConfigError::Kind::Type, {}, keyPath, detail};
  }
}

std::optional<QJsonValue> ConfigReader::take(const char* key, bool required) {
  if (error_) {
    return std::nullopt;
  }
  const QJsonValue value = object_.value(QLatin1String(key));
  // QJsonObject::value() gives Undefined for an unknown key, so one test covers both a missing key
  // and an explicit null.
  if (value.isUndefined() || value.isNull()) {
    if (required) {
      fail(QLatin1String(key), QStringLiteral("required key is missing"));
    }
    return std::nullopt;
  }
  return value;
}

std::optional<QJsonArray> ConfigReader::takeArray(const char* key, bool required,
                                                  const QString& kind) {
  const std::optional<QJsonValue> value = take(key, required);
  if (!value) {
    return std::nullopt;
  }
  if (!value->isArray()) {
    fail(QLatin1String(key), expected(kind, *value));
    return std::nullopt;
  }
  return value->toArray();
}

std::optional<QJsonObject> ConfigReader::takeObject(const char* key, bool required,
                                                    const QString& kind) {
  const std::optional<QJsonValue> value = take(key, required);
  if (!value) {
    return std::nullopt;
  }
  if (!value->isObject()) {
    fail(QLatin1String(key), expected(kind, *value));
    return std::nullopt;
  }
  return value->toObject();
}

std::optional<QString> ConfigReader::text(const char* key, bool required) {
  const std::optional<QJsonValue> value = take(key, required);
  if (!value) {
    return std::nullopt;
  }
  // Being optional excuses only absence: a wrong kind is recorded as a failure whatever `required`
  // says.
  if (!value->isString()) {
    fail(QLatin1String(key), expected(QStringLiteral("a text"), *value));
    return std::nullopt;
  }
  return value->toString();
}

std::optional<bool> ConfigReader::flag(const char* key, bool required) {
  const std::optional<QJsonValue> value = take(key, required);
  if (!value) {
    return std::nullopt;
  }
  if (!value->isBool()) {
    fail(QLatin1String(key), expected(QStringLiteral("a flag"), *value));
    return std::nullopt;
  }
  return value->toBool();
}

std::optional<int> ConfigReader::integer(const char* key, bool required) {
  const std::optional<QJsonValue> value = take(key, required);
  if (!value) {
    return std::nullopt;
  }
  // A text holding digits is not a number.
  if (!value->isDouble()) {
    fail(QLatin1String(key), expected(QStringLiteral("a number"), *value));
    return std::nullopt;
  }
  // Rounds towards zero, so 3.9 gives 3 and -3.9 gives -3.
  const double whole = std::trunc(value->toDouble());
  // Asked as "not inside" so that a NaN, for which both comparisons are false, is refused too. The
  // test has to precede the cast, since converting a double that does not fit an int is undefined.
  if (!(whole > kIntegerLowerBound && whole < kIntegerUpperBound)) {
    fail(QLatin1String(key), QStringLiteral("the number is out of range"));
    return std::nullopt;
  }
  return static_cast<int>(whole);
}

// No text here means that a failure is already recorded, so the empty string is discarded by
// finish() and is not a default.
QString ConfigReader::requiredText(const char* key) { return text(key, true).value_or(QString()); }

std::optional<QString> ConfigReader::optionalText(const char* key) { return text(key, false); }

bool ConfigReader::requiredFlag(const char* key) { return flag(key, true).value_or(false); }

std::optional<bool> ConfigReader::optionalFlag(const char* key) { return flag(key, false); }

int ConfigReader::requiredInteger(const char* key) { return integer(key, true).value_or(0); }

std::optional<int> ConfigReader::optionalInteger(const char* key) { return integer(key, false); }

// An empty array is valid and yields an empty list, the same value as after a failure; only
// finish() tells the two apart.
QStringList ConfigReader::requiredTextList(const char* key) {
  const std::optional<QJsonArray> array = takeArray(key, true, QStringLiteral("a list of texts"));
  QStringList texts;
  if (!array) {
    return texts;
  }
  for (qsizetype i = 0; i < array->size(); ++i) {
    const QJsonValue element = array->at(i);
    if (!element.isString()) {
      // A number as third element of "tenants" is reported under "tenants[2]".
      fail(QStringLiteral("%1[%2]").arg(QLatin1String(key)).arg(i),
           expected(QStringLiteral("a text"), element));
      return {};
    }
    texts.append(element.toString());
  }
  return texts;
}

QMap<QString, QString> ConfigReader::requiredTextMap(const char* key) {
  const std::optional<QJsonObject> object =
      takeObject(key, true, QStringLiteral("an object of texts"));
  QMap<QString, QString> map;
  if (!object) {
    return map;
  }
  for (auto it = object->begin(); it != object->end(); ++it) {
    if (!it.value().isString()) {
      fail(QStringLiteral("%1.%2").arg(QLatin1String(key), it.key()),
           expected(QStringLiteral("a text"), it.value()));
      return {};
    }
    map.insert(it.key(), it.value().toString());
  }
  return map;
}

std::optional<QJsonObject> ConfigReader::optionalValueMap(const char* key) {
  return takeObject(key, false, QStringLiteral("an object"));
}

// A default QJsonValue is null, which take() reads as absent, so an empty optional survives
// writing and reading.
QJsonValue toJsonValue(const std::optional<QString>& value) {
  return value ? QJsonValue(*value) : QJsonValue();
}

QJsonValue toJsonValue(const std::optional<bool>& value) {
  return value ? QJsonValue(*value) : QJsonValue();
}

QJsonValue toJsonValue(const std::optional<int>& value) {
  return value ? QJsonValue(*value) : QJsonValue();
}

// Needed beside the header's template, which would call toJson() on the value; QJsonObject has no
// such method.
QJsonValue toJsonValue(const std::optional<QJsonObject>& value) {
  return value ? QJsonValue(*value) : QJsonValue();
}

QJsonArray toJsonArray(const QStringList& texts) { return QJsonArray::fromStringList(texts); }

QJsonObject toJsonObject(const QMap<QString, QString>& map) {
  QJsonObject object;
  for (auto it = map.begin(); it != map.end(); ++it) {
    object.insert(it.key(), it.value());
  }
  return object;
}

}  // namespace rododez::config
