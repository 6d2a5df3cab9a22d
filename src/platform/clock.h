#pragma once

#include <chrono>

namespace rododez::platform {

// The time source of everything that waits or locks for a while, so tests can move time on
// instead of sleeping.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  [[nodiscard]] virtual TimePoint now() const = 0;

  // The process-wide monotonic clock.
  static const Clock& system();
};

class SystemClock final : public Clock {
 public:
  [[nodiscard]] TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

inline const Clock& Clock::system() {
  static const SystemClock clock;
  return clock;
}

// A clock that stands still until it is set or advanced; for tests.
class ManualClock final : public Clock {
 public:
  [[nodiscard]] TimePoint now() const override { return now_; }
  void set(TimePoint time) { now_ = time; }
  void advance(std::chrono::steady_clock::duration by) { now_ += by; }

 private:
  TimePoint now_{std::chrono::hours(1)};
};

}  // namespace rododez::platform
