#pragma once

#include "l10n/generated/intl/message_lookup.h"

#include <QString>
#include <QStringList>

namespace rododez::l10n {

// The table of each language, built from the program's own data at its first use and kept for
// the rest of the run.
namespace messages_de {
const MessageLookup& messages();
}
namespace messages_en {
const MessageLookup& messages();
}
namespace messages_fr {
const MessageLookup& messages();
}
namespace messages_it {
const MessageLookup& messages();
}

// The languages that have a table: "de", "en", "fr", "it".
const QStringList& messageLanguages();

// The table for exactly "de", "en", "fr" or "it" (case-sensitive); nullptr for any other name.
const MessageLookup* findExact(const QString& localeName);

// Whether findExact gives a table for the name.
bool messagesExistFor(const QString& localeName);

// The table for the first form of the name that has one (see intl::verifiedLocale), or nullptr.
const MessageLookup* findGeneratedMessagesFor(const QString& localeName);

// Registers the table that fits the name with the message lookup. True when a table fits (now
// registered or registered before), false when none does; then nothing changes.
bool initializeMessages(const QString& localeName);

}  // namespace rododez::l10n
