/*
 * Reads an AppVersion from JSON and turns it back into JSON, text or a hash. fromJson passes each
 * key to the helper for its kind, text or integer, required or optional, and stops at the first
 * failure, so the caller gets either a complete AppVersion or one ModelException that names the
 * key. An absent optional field stays distinct from an empty text or 0 in JSON and in the hash.
 */
#include "bridge/model/cx_sdk_init_model.h"

#include <QHashFunctions>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace rododez::bridge {
namespace {

// A key that is present with null is not undefined, so it fails as "must be a text" and not as
// missing. An empty text is accepted.
std::expected<QString, ModelException> requiredText(const QJsonObject& json, const char* key) {
  const QJsonValue value = json.value(QLatin1String(key));
  if (value.isUndefined()) {
    return std::unexpected(ModelException(QStringLiteral("AppVersion: missing key ") + key));
  }
  if (!value.isString()) {
    return std::unexpected(
        ModelException(QStringLiteral("AppVersion: key ") + key + " must be a text"));
  }
  return value.toString();
}

// A missing key and a null both succeed with an empty optional; the outer expected fails only when
// the value has another type.
std::expected<std::optional<QString>, ModelException> optionalText(const QJsonObject& json,
                                                                   const char* key) {
  const QJsonValue value = json.value(QLatin1String(key));
  if (value.isUndefined() || value.isNull()) return std::optional<QString>();
  if (!value.isString()) {
    return std::unexpected(
        ModelException(QStringLiteral("AppVersion: key ") + key + " must be a text or null"));
  }
  return std::optional<QString>(value.toString());
}

// A JSON number truncated toward zero; one that does not fit an int is refused rather than
// wrapped.
std::expected<int, ModelException> toInt(const QJsonValue& value, const char* key) {
  // isDouble() holds for whole and fractional JSON numbers alike; a number written as a text, such
  // as "12", is refused.
  if (!value.isDouble()) {
    return std::unexpected(
        ModelException(QStringLiteral("AppVersion: key ") + key + " must be a number"));
  }
  // 2.9 becomes 2 and -2.9 becomes -2. Truncating before the range check lets 2147483647.5 through
  // as 2147483647 where int has 32 bits.
  const double truncated = std::trunc(value.toDouble());
  // This has to come before the cast, because converting a double outside the range of int is
  // undefined behaviour. The negated form also refuses NaN, for which both comparisons are false.
  if (!(truncated >= static_cast<double>(std::numeric_limits<int>::min()) &&
        truncated <= static_cast<double>(std::numeric_limits<int>::max()))) {
    return std::unexpected(
        ModelException(QStringLiteral("AppVersion: key ") + key + " is out of range"));
  }
  return static_cast<int>(truncated);
}

std::expected<int, ModelException> requiredInt(const QJsonObject& json, const char* key) {
  const QJsonValue value = json.value(QLatin1String(key));
  if (value.isUndefined()) {
    return std::unexpected(ModelException(QStringLiteral("AppVersion: missing key ") + key));
  }
  return toInt(value, key);
}

std::expected<std::optional<int>, ModelException> optionalInt(const QJsonObject& json,
                                                              const char* key) {
  const QJsonValue value = json.value(QLatin1String(key));
  if (value.isUndefined() || value.isNull()) return std::optional<int>();
  auto number = toInt(value, key);
  if (!number) return std::unexpected(number.error());
  return std::optional<int>(*number);
}

QString orNull(const std::optional<QString>& value) {
  return value ? *value : QStringLiteral("null");
}

QString orNull(const std::optional<int>& value) {
  return value ? QString::number(*value) : QStringLiteral("null");
}

// An explicit Null keeps the key in the object; QJsonObject drops a key that is given an undefined
// value.
QJsonValue jsonOrNull(const std::optional<QString>& value) {
  return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue jsonOrNull(const std::optional<int>& value) {
  return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

}  // namespace

// Keys are checked in the order of the fields, and only the first bad one is reported; unknown
// keys are ignored. With {"appName": "X"} alone, the two optional names are left absent and the
// result is the failure "AppVersion: missing key locale".
std::expected<AppVersion, ModelException> AppVersion::fromJson(const QJsonObject& json) {
  AppVersion version;
  auto appName = requiredText(json, "appName");
  if (!appName) return std::unexpected(appName.error());
  version.appName = *appName;
  auto macAppName = optionalText(json, "macAppName");
  if (!macAppName) return std::unexpected(macAppName.error());
  version.macAppName = *macAppName;
  auto windowsAppName = optionalText(json, "windowsAppName");
  if (!windowsAppName) return std::unexpected(windowsAppName.error());
  version.windowsAppName = *windowsAppName;
  auto locale = requiredText(json, "locale");
  if (!locale) return std::unexpected(locale.error());
  version.locale = *locale;
  auto majorVersion = requiredInt(json, "majorVersion");
  if (!majorVersion) return std::unexpected(majorVersion.error());
  version.majorVersion = *majorVersion;
  auto minorVersion = requiredInt(json, "minorVersion");
  if (!minorVersion) return std::unexpected(minorVersion.error());
  version.minorVersion = *minorVersion;
  auto macOsMinorVersion = optionalInt(json, "macOsMinorVersion");
  if (!macOsMinorVersion) return std::unexpected(macOsMinorVersion.error());
  version.macOsMinorVersion = *macOsMinorVersion;
  auto windowsMinorVersion = optionalInt(json, "windowsMinorVersion");
  if (!windowsMinorVersion) return std::unexpected(windowsMinorVersion.error());
  version.windowsMinorVersion = *windowsMinorVersion;
  auto buildNumber = requiredInt(json, "buildNumber");
  if (!buildNumber) return std::unexpected(buildNumber.error());
  version.buildNumber = *buildNumber;
  return version;
}

// fromJson reads the result back as an equal AppVersion, since it takes null as absent.
QJsonObject AppVersion::toJson() const {
  return QJsonObject{{"appName", appName},
                     {"macAppName", jsonOrNull(macAppName)},
                     {"windowsAppName", jsonOrNull(windowsAppName)},
                     {"locale", locale},
                     {"majorVersion", majorVersion},
                     {"minorVersion", minorVersion},
                     {"macOsMinorVersion", jsonOrNull(macOsMinorVersion)},
                     {"windowsMinorVersion", jsonOrNull(windowsMinorVersion)},
                     {"buildNumber", buildNumber}};
}

QString AppVersion::toString() const {
  return QStringLiteral("AppVersion(appName: ") + appName + ", macAppName: " + orNull(macAppName) +
         ", windowsAppName: " + orNull(windowsAppName) + ", locale: " + locale +
         ", majorVersion: " + QString::number(majorVersion) +
         ", minorVersion: " + QString::number(minorVersion) +
         ", macOsMinorVersion: " + orNull(macOsMinorVersion) +
         ", windowsMinorVersion: " + orNull(windowsMinorVersion) +
         ", buildNumber: " + QString::number(buildNumber) + ")";
}

// Equal values must give equal hashes, so a field added here must also take part in operator==.
// Each optional goes in as a value and a presence flag: an absent macOsMinorVersion contributes 0
// and false, a present 0 contributes 0 and true.
std::size_t qHash(const AppVersion& value, std::size_t seed) noexcept {
  return qHashMulti(seed, QStringLiteral("AppVersion"), value.appName,
                    value.macAppName.value_or(QString()), value.macAppName.has_value(),
                    value.windowsAppName.value_or(QString()), value.windowsAppName.has_value(),
                    value.locale, value.majorVersion, value.minorVersion,
                    value.macOsMinorVersion.value_or(0), value.macOsMinorVersion.has_value(),
                    value.windowsMinorVersion.value_or(0), value.windowsMinorVersion.has_value(),
                    value.buildNumber);
}

}  // namespace rododez::bridge
