#pragma once

#include "core_login_objects.h"

#include <QStringList>

namespace rododez::bridge {

class ProvideSetNewPinEventBuilder {
 public:
  // The answer to the engine's request for a new PIN (id 20): current and new PIN, one text per
  // character.
  static events::ProvideSetNewPinEventT build(const QStringList& currentPin,
                                              const QStringList& newPin);
};

}  // namespace rododez::bridge
