#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace rododez::l10n {
class MessageLookup;
}

namespace rododez::l10n::intl {

// The process-wide message lookup: the tables registered by locale name, the current locale name
// and a one-entry cache of the last name looked up and the table it found. Used on the UI thread
// only, like everything that reads texts.
class MessageRegistry {
 public:
  using FindTable = std::function<const MessageLookup*(const QString& localeName)>;

  static MessageRegistry& instance();

  [[nodiscard]] const QString& currentLocale() const { return currentLocale_; }
  void setCurrentLocale(const QString& localeName) { currentLocale_ = localeName; }

  [[nodiscard]] bool isRegistered(const QString& localeName) const;
  // The registered names in ascending order.
  [[nodiscard]] QStringList registeredLocales() const;

  // Registers the table that `findTable` gives for the name's canonical form under the name and
  // under its canonical form. A name that is already registered is left alone.
  void addLocale(const QString& localeName, const FindTable& findTable);

  // The key's text in the table of the current locale name, else `defaultText`. Never falls
  // back to another language's table.
  QString lookupMessage(QStringView key, QStringView defaultText);
  // The key's text in the table of the current locale name (the table's own copy of it), or
  // nothing when no table fits the name or the table lacks the key.
  std::optional<QString> findMessage(QStringView key);

  // Forgets every registration, the current locale name and the cache.
  void resetForTesting();

 private:
  MessageRegistry() = default;

  QHash<QString, const MessageLookup*> tables_;
  QString currentLocale_;
  // The last locale name a lookup ran under and the table it found (nullptr: none).
  std::optional<QString> cachedLocale_;
  const MessageLookup* cachedTable_ = nullptr;
};

}  // namespace rododez::l10n::intl
