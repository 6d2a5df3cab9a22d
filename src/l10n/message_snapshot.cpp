/*
 * Pairs each message's text with the getter it came from, so that a shown text leads back to its
 * getter, which then reads the current language.
 */
#include "l10n/message_snapshot.h"

#include "l10n/generated/message_getters.h"

namespace rododez::l10n {

MessageSnapshot MessageSnapshot::take() {
  MessageSnapshot snapshot;
  const S& s = S::current();
  for (const MessageGetter& message : messageGetters()) {
    snapshot.entries_.push_back({(s.*message.getter)(), message.getter});
  }
  return snapshot;
}

std::optional<QString> MessageSnapshot::translate(const QString& shown) const {
  // An empty text identifies no message, so it is turned away before any storage is compared.
  if (shown.isEmpty()) return std::nullopt;
  for (const Entry& entry : entries_) {
    if (entry.text.isSharedWith(shown)) return (S::current().*entry.getter)();
  }
  return std::nullopt;
}

}  // namespace rododez::l10n
