/*
 * Forwards the code of each runtime error event to the stream; isSubscribed matches the event's
 * exact type, and onEventReceived ignores an event its cast does not fit.
 */
#include "bridge/domain/event_listener/runtime_error_event_listener.h"

#include "core_lifecycle_objects.h"

namespace rododez::bridge {

bool RuntimeErrorEventListener::isSubscribed(const events::EventT& event) const {
  return typeid(event) == typeid(events::RuntimeErrorEventT);
}

void RuntimeErrorEventListener::onEventReceived(
    const std::shared_ptr<const events::EventT>& event) {
  if (const auto* error = dynamic_cast<const events::RuntimeErrorEventT*>(event.get())) {
    errors_.add(error->errorCode);
  }
}

}  // namespace rododez::bridge
