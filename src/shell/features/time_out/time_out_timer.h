#pragma once

#include "platform/clock.h"
#include "platform/liveness.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace rododez::shell {

// The restartable one-shot idle timer. Its length is fixed when it is made; `start` ignores the
// duration it is given, as the screens expect a full count whatever they pass.
class TimeOutTimer {
 public:
  static constexpr std::chrono::seconds kIdleTimeout{600};

  explicit TimeOutTimer(std::chrono::seconds duration = kIdleTimeout,
                        const platform::Clock& clock = platform::Clock::system());
  ~TimeOutTimer();

  // Fails with "A timer is already active" while a timer runs.
  void start(std::function<void()> callback, std::optional<std::chrono::seconds> duration);
  // Both fail with "No active timer, call startTimer to create one" when none runs.
  void restart();
  void stop();
  void dispose();

  [[nodiscard]] bool isActive() const { return countdown_.active.has_value(); }

 private:
  // The one countdown: what runs when it ends, the time it ends, and whether a wait for it is on
  // the clock.
  struct Countdown {
    std::optional<std::function<void()>> active;
    platform::Clock::TimePoint deadline{};
    bool scheduled = false;
  };

  void countFromNow();
  void schedule(platform::Clock::Duration delay);

  std::chrono::seconds duration_;
  const platform::Clock& clock_;
  Countdown countdown_;
  // The wait on the clock finds the timer gone through it.
  platform::Liveness liveness_;
};

}  // namespace rododez::shell
