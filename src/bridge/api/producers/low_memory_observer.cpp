/*
 * Passes a platform memory-pressure notice on to the attached handlers. The first attach or detach
 * creates the single producer, whose constructor registers with the notifier; each notice then
 * builds one event, which the handlers share as a const object.
 */
#include "bridge/api/producers/low_memory_observer.h"

#include "bridge_events_objects.h"
#include "platform/memory_pressure.h"

#include <utility>

namespace rododez::bridge {

LowMemoryEventProducer::LowMemoryEventProducer() {
  platform::MemoryPressureNotifier::instance().addObserver([this] { onMemoryPressure(); });
}

LowMemoryEventProducer& LowMemoryEventProducer::instance() {
  static LowMemoryEventProducer producer;
  return producer;
}

LowMemoryEventProducer::HandlerId LowMemoryEventProducer::attach(Handler handler) {
  LowMemoryEventProducer& producer = instance();
  // Ids count up from 1 and are not reused after a detach, so the map's key order is the attach
  // order.
  const HandlerId id = producer.nextId_++;
  producer.handlers_.emplace(id, std::move(handler));
  return id;
}

void LowMemoryEventProducer::detach(HandlerId id) { instance().handlers_.erase(id); }

void LowMemoryEventProducer::onMemoryPressure() {
  auto event = std::make_shared<events::LowMemoryEventT>();
  event->description = kDescription;
  event->level = static_cast<schema::LowMemoryLevel>(0);
  const std::shared_ptr<const events::EventT> shared = std::move(event);
  // Walk a copy: a handler may attach or detach others.
  const auto handlers = handlers_;
  for (const auto& [id, handler] : handlers) handler(shared);
}

}  // namespace rododez::bridge
