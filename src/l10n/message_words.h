#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace rododez::l10n {

// Whether a table's text is something a customer can read: not blank, and not a message key
// (letters, digits and underscores with at least one underscore). Several tables give a key's
// own name as its text, or a misspelt copy of it ("transactonScreen_secondsRemainingLabel").
[[nodiscard]] bool readsAsWord(const QString& text);

// Whether the message names a button, an entry, a title or a page's only text, so that a blank
// in one language is a gap in that table rather than a choice. The other blanks stay: hints left
// empty, the closing word of a sentence that another language does not need.
[[nodiscard]] bool needsWord(QStringView key);

// The current language's own text of the message when it reads as a word; nothing when the
// current table lacks it, gives the key or a blank. For the few texts that have a fixed wording
// of their own to fall back on.
[[nodiscard]] std::optional<QString> currentLanguageWord(QStringView key);

}  // namespace rododez::l10n
