/*
 * Packs the current and the new PIN into one answer event through `pinTexts`; the event holds
 * copies, which its caller wipes after the send.
 */
#include "bridge/cx_event_builder/provide_set_new_pin_event_builder.h"

#include "bridge/cx_event_builder/pin_texts.h"

namespace rododez::bridge {

events::ProvideSetNewPinEventT ProvideSetNewPinEventBuilder::build(const QStringList& currentPin,
                                                                   const QStringList& newPin) {
  events::ProvideSetNewPinEventT event;
  event.currentPin = pinTexts(currentPin);
  event.newPin = pinTexts(newPin);
  return event;
}

}  // namespace rododez::bridge
