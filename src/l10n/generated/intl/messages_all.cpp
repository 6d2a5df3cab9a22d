/*
 * Loads the language tables from Qt resources and connects them to the message registry. A locale
 * name is first narrowed by intl::verifiedLocale to a language that has a table; the registry then
 * calls back for that table, which is read at that moment. The tables are function-local statics,
 * so the pointers handed out here stay valid while the registry keeps them.
 */
#include "l10n/generated/intl/messages_all.h"

#include "l10n/intl/locale_names.h"
#include "l10n/intl/message_registry.h"

#include <QFile>
#include <QtDebug>

namespace rododez::l10n {

namespace {

// The tables are part of the program (a Qt resource), so a table that cannot be read is a build
// fault: it is reported and the language then shows the getters' default texts.
MessageLookup loadTable(const QString& language) {
  const QString path = QStringLiteral(":/rododez/l10n/messages_%1.json").arg(language);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    qCritical("Message table %s is missing", qPrintable(path));
    return MessageLookup(language, {});
  }
  std::optional<MessageLookup> table = MessageLookup::fromJson(file.readAll());
  // The name inside the file must match the language asked for, so a messages_de.json that says
  // "fr" is refused. The empty table returned instead still carries the language's name: findExact
  // gives a non-null pointer and each key lookup comes back empty.
  if (!table || table->localeName() != language) {
    qCritical("Message table %s is malformed", qPrintable(path));
    return MessageLookup(language, {});
  }
  return std::move(*table);
}

}  // namespace

namespace messages_de {
const MessageLookup& messages() {
  // The static is initialised once, so a failed read is kept as well: the empty table stays and
  // the file is not tried again.
  static const MessageLookup table = loadTable(QStringLiteral("de"));
  return table;
}
}  // namespace messages_de

namespace messages_en {
const MessageLookup& messages() {
  static const MessageLookup table = loadTable(QStringLiteral("en"));
  return table;
}
}  // namespace messages_en

namespace messages_fr {
const MessageLookup& messages() {
  static const MessageLookup table = loadTable(QStringLiteral("fr"));
  return table;
}
}  // namespace messages_fr

namespace messages_it {
const MessageLookup& messages() {
  static const MessageLookup table = loadTable(QStringLiteral("it"));
  return table;
}
}  // namespace messages_it

const QStringList& messageLanguages() {
  static const QStringList languages{QStringLiteral("de"), QStringLiteral("en"),
                                     QStringLiteral("fr"), QStringLiteral("it")};
  return languages;
}

const MessageLookup* findExact(const QString& localeName) {
  if (localeName == u"de") {
    return &messages_de::messages();
  }
  if (localeName == u"en") {
    return &messages_en::messages();
  }
  if (localeName == u"fr") {
    return &messages_fr::messages();
  }
  if (localeName == u"it") {
    return &messages_it::messages();
  }
  return nullptr;
}

bool messagesExistFor(const QString& localeName) {
  // Asking this loads the table as a side effect, since findExact has to build it to return its
  // address.
  return findExact(localeName) != nullptr;
}

const MessageLookup* findGeneratedMessagesFor(const QString& localeName) {
  const std::optional<QString> verified = intl::verifiedLocale(localeName, messagesExistFor);
  if (!verified) {
    return nullptr;
  }
  return findExact(*verified);
}

bool initializeMessages(const QString& localeName) {
  // The test looks at the list of names and not at messagesExistFor, so checking a name reads no
  // table. For "de_CH" the full name fails and the short form "de" passes.
  const std::optional<QString> verified = intl::verifiedLocale(
      localeName, [](const QString& name) { return messageLanguages().contains(name); });
  if (!verified) {
    return false;
  }
  // The table is registered under the verified name, "de" for "de_CH"; lookups under "de_CH" find
  // it by going through verifiedLocale again.
  intl::MessageRegistry::instance().addLocale(*verified, findGeneratedMessagesFor);
  return true;
}

}  // namespace rododez::l10n
