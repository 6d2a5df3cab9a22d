#include "platform/memory_pressure.h"

#include <utility>

namespace rododez::platform {

MemoryPressureNotifier& MemoryPressureNotifier::instance() {
  static MemoryPressureNotifier notifier;
  return notifier;
}

MemoryPressureNotifier::ObserverId MemoryPressureNotifier::addObserver(Observer observer) {
  const ObserverId id = nextId_++;
  observers_.emplace(id, std::move(observer));
  return id;
}

void MemoryPressureNotifier::removeObserver(ObserverId id) { observers_.erase(id); }

void MemoryPressureNotifier::notify() {
  const auto observers = observers_;
  for (const auto& [id, observer] : observers) observer();
}

}  // namespace rododez::platform
