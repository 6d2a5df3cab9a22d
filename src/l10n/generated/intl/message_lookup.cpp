/*
 * Turns a JSON table file into a hash from key to text and answers lookups from it. Parsing is all
 * or nothing: a caller gets a complete table or none, and no method changes the table afterwards.
 */
#include "l10n/generated/intl/message_lookup.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

namespace rododez::l10n {

MessageLookup::MessageLookup(QString localeName, QHash<QString, QString> messages)
    : localeName_(std::move(localeName)), messages_(std::move(messages)) {}

std::optional<MessageLookup> MessageLookup::fromJson(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    return std::nullopt;
  }
  const QJsonObject root = document.object();
  const QJsonValue localeName = root.value(u"localeName");
  const QJsonValue messages = root.value(u"messages");
  if (!localeName.isString() || !messages.isObject()) {
    return std::nullopt;
  }
  QHash<QString, QString> table;
  const QJsonObject entries = messages.toObject();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    // One number, null or nested object among the texts rejects the whole file, so a damaged entry
    // cannot pass for a missing key.
    if (!it.value().isString()) {
      return std::nullopt;
    }
    table.insert(it.key(), it.value().toString());
  }
  return MessageLookup(localeName.toString(), std::move(table));
}

std::optional<QString> MessageLookup::lookup(const QString& key) const {
  const auto it = messages_.constFind(key);
  if (it == messages_.constEnd()) {
    return std::nullopt;
  }
  return *it;
}

QStringList MessageLookup::keys() const {
  QStringList result = messages_.keys();
  // QHash gives its keys in no defined order, so they are sorted to make the result repeatable.
  std::sort(result.begin(), result.end());
  return result;
}

}  // namespace rododez::l10n
