#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace rododez::l10n {

// One language's message table: message key to text. Texts are stored exactly as written,
// placeholders included; a blank text is a text like any other, and a key the table lacks gives
// nothing (the caller then uses its own default, never another language's text).
class MessageLookup {
 public:
  MessageLookup(QString localeName, QHash<QString, QString> messages);

  // Reads a table file: {"localeName": "de", "messages": {"key": "text", ...}}. A file that is
  // not such an object, or whose texts are not all strings, gives nothing.
  static std::optional<MessageLookup> fromJson(const QByteArray& json);

  [[nodiscard]] const QString& localeName() const { return localeName_; }
  [[nodiscard]] std::optional<QString> lookup(const QString& key) const;
  [[nodiscard]] qsizetype size() const { return messages_.size(); }
  // The keys in ascending order of their character codes.
  [[nodiscard]] QStringList keys() const;

 private:
  QString localeName_;
  QHash<QString, QString> messages_;
};

}  // namespace rododez::l10n
