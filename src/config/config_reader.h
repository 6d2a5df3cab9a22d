#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>
#include <utility>

#include "config/config_error.h"

namespace rododez::config {

// Reads one JSON object into a configuration record under the rules every record shares: keys
// match exactly, null counts as absent, undeclared keys are ignored, numbers become integers by
// dropping their fraction, there are no defaults. A record's fromJson reads its keys in declared
// order; after the first failure the reader only hands back empty values, and finish() reports
// that first failure.
//
//   ConfigReader reader(json);
//   Server server;
//   server.name = reader.requiredText("name");
//   server.tenants = reader.requiredTextList("tenants");
//   return reader.finish(std::move(server));
class ConfigReader {
 public:
  explicit ConfigReader(const QJsonObject& object) : object_(object) {}

  QString requiredText(const char* key);
  std::optional<QString> optionalText(const char* key);
  bool requiredFlag(const char* key);
  std::optional<bool> optionalFlag(const char* key);
  int requiredInteger(const char* key);
  std::optional<int> optionalInteger(const char* key);
  QStringList requiredTextList(const char* key);
  QMap<QString, QString> requiredTextMap(const char* key);
  // A map whose values may be of any JSON kind, kept as read.
  std::optional<QJsonObject> optionalValueMap(const char* key);

  template <class Record>
  Record requiredRecord(const char* key) {
    return readRecord<Record>(key, true).value_or(Record{});
  }

  template <class Record>
  std::optional<Record> optionalRecord(const char* key) {
    return readRecord<Record>(key, false);
  }

  template <class Record>
  QList<Record> requiredRecordList(const char* key) {
    const std::optional<QJsonArray> array =
        takeArray(key, true, QStringLiteral("a list of objects"));
    QList<Record> records;
    if (!array) {
      return records;
    }
    for (qsizetype i = 0; i < array->size() && !error_; ++i) {
      const QString path = QStringLiteral("%1[%2]").arg(QLatin1String(key)).arg(i);
      const QJsonValue element = array->at(i);
      if (!element.isObject()) {
        fail(path, expected(QStringLiteral("an object"), element));
        break;
      }
      auto record = Record::fromJson(element.toObject());
      if (!record) {
        error_ = record.error().nestedIn(path);
        break;
      }
      records.append(std::move(*record));
    }
    return records;
  }

  template <class Record>
  std::expected<Record, ConfigError> finish(Record record) const {
    if (error_) {
      return std::unexpected(*error_);
    }
    return record;
  }

 private:
  // The value under `key`, or nothing when it is absent or null (a failure when required), or
  // nothing at all once an earlier key failed.
  std::optional<QJsonValue> take(const char* key, bool required);
  std::optional<QJsonArray> takeArray(const char* key, bool required, const QString& kind);
  std::optional<QJsonObject> takeObject(const char* key, bool required, const QString& kind);
  std::optional<QString> text(const char* key, bool required);
  std::optional<bool> flag(const char* key, bool required);
  std::optional<int> integer(const char* key, bool required);
  void fail(const QString& keyPath, const QString& detail);
  static QString expected(const QString& kind, const QJsonValue& found);

  template <class Record>
  std::optional<Record> readRecord(const char* key, bool required) {
    const std::optional<QJsonObject> object =
        takeObject(key, required, QStringLiteral("an object"));
    if (!object) {
      return std::nullopt;
    }
    auto record = Record::fromJson(*object);
    if (!record) {
      error_ = record.error().nestedIn(QLatin1String(key));
      return std::nullopt;
    }
    return std::move(*record);
  }

  const QJsonObject& object_;
  std::optional<ConfigError> error_;
};

// Writers shared by the records' toJson: absent optional values become JSON null.
QJsonValue toJsonValue(const std::optional<QString>& value);
QJsonValue toJsonValue(const std::optional<bool>& value);
QJsonValue toJsonValue(const std::optional<int>& value);
QJsonValue toJsonValue(const std::optional<QJsonObject>& value);
QJsonArray toJsonArray(const QStringList& texts);
QJsonObject toJsonObject(const QMap<QString, QString>& map);

template <class Record>
QJsonValue toJsonValue(const std::optional<Record>& record) {
  return record ? QJsonValue(record->toJson()) : QJsonValue();
}

template <class Record>
QJsonArray toJsonArray(const QList<Record>& records) {
  QJsonArray array;
  for (const Record& record : records) {
    array.append(record.toJson());
  }
  return array;
}

}  // namespace rododez::config
