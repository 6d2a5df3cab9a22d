#pragma once

#include "l10n/generated/l10n.h"

#include <QString>

#include <span>

namespace rododez::l10n {

// One message getter as data: for checks over all getters at once.
struct MessageGetter {
  const char16_t* key;
  const char16_t* defaultText;
  QString (S::*getter)() const;
};

// All getters, in the order of message_getters.inc.
std::span<const MessageGetter> messageGetters();

}  // namespace rododez::l10n
