#pragma once

#include "l10n/generated/l10n.h"

#include <QString>

#include <optional>
#include <vector>

namespace rododez::l10n {

// The texts of every message in the current language at one moment, so that texts already on the
// screen can be brought into the language loaded afterwards.
//
// A getter hands out copies of one string per message and language (its table's text, or its own
// default), and a view that shows the text keeps such a copy. A shown text is therefore
// recognised by that shared string, not by its characters: blank texts, and texts that several
// messages share in one language but not in the next, still lead to their own message. A text
// made from a message (placeholders filled, a blank added) is a new string and is not recognised;
// neither is a text from outside that happens to read like a message.
class MessageSnapshot {
 public:
  // The texts of the language current now.
  [[nodiscard]] static MessageSnapshot take();

  // The current language's text of the message `shown` was read from when the snapshot was
  // taken; nothing when it is not such a text.
  [[nodiscard]] std::optional<QString> translate(const QString& shown) const;

 private:
  struct Entry {
    QString text;
    QString (S::*getter)() const;
  };
  std::vector<Entry> entries_;
};

}  // namespace rododez::l10n
