#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace rododez::platform {

// The process-wide memory-pressure notice. The platform layer raises it when the system reports
// memory pressure; tests raise it by calling `notify()`. Used on the UI thread only.
class MemoryPressureNotifier {
 public:
  using Observer = std::function<void()>;
  using ObserverId = std::uint64_t;

  static MemoryPressureNotifier& instance();

  ObserverId addObserver(Observer observer);
  void removeObserver(ObserverId id);

  // Announces memory pressure to every observer, in the order they were added. Observers added
  // or removed while the notice is handed out take effect from the next notice.
  void notify();

 private:
  MemoryPressureNotifier() = default;

  std::map<ObserverId, Observer> observers_;
  ObserverId nextId_ = 1;
};

}  // namespace rododez::platform
