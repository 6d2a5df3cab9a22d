#pragma once

#include "platform/clock.h"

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

  [[nodiscard]] bool isActive() const { return active_.has_value(); }

 private:
  void schedule();

  std::chrono::seconds duration_;
  const platform::Clock& clock_;
  std::optional<std::function<void()>> active_;
  // Each countdown has a number; a countdown that was restarted or stopped finds its number
  // outdated when it ends and does nothing.
  std::shared_ptr<unsigned long long> generation_ = std::make_shared<unsigned long long>(0);
};

}  // namespace rododez::shell
