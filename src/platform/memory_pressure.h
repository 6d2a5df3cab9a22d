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

// Feeds the notice from the kernel's pressure-stall information: a trigger on the memory pressure
// file (by default "/proc/pressure/memory") raises the notice on the UI thread whenever tasks
// stalled on memory for `stallMs` within a window of `windowMs`. Where the file is absent or
// refuses the trigger nothing is watched, and false is returned. One watch per run; a second call
// replaces the first.
bool watchSystemMemoryPressure(const char* pressureFile = "/proc/pressure/memory",
                               int stallMs = 150, int windowMs = 2000);

// Whether a watch is in place (for tests and diagnostics).
bool systemMemoryPressureWatched();

}  // namespace rododez::platform
