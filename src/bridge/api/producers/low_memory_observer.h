#pragma once

#include "events/event_base.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace rododez::bridge {

// Turns the platform's memory-pressure notice into a LowMemoryEvent for every attached handler.
// One per process, created at first use; it observes the notice for the rest of the run.
class LowMemoryEventProducer {
 public:
  using Handler = std::function<void(const std::shared_ptr<const events::EventT>&)>;
  using HandlerId = std::uint64_t;

  // The fixed description of the events this producer makes.
  static constexpr const char* kDescription = "Qt memory pressure notification";

  // Appends a handler; handlers are called in attach order. The id lets a handler whose owner
  // goes away be detached again.
  static HandlerId attach(Handler handler);
  static void detach(HandlerId id);

 private:
  LowMemoryEventProducer();
  static LowMemoryEventProducer& instance();
  void onMemoryPressure();

  std::map<HandlerId, Handler> handlers_;
  HandlerId nextId_ = 1;
};

}  // namespace rododez::bridge
