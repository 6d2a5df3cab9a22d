#pragma once

#include <chrono>

#include "platform/clock.h"

namespace rododez::kit {

// Swallows taps for one second after an accepted one, so a double click cannot run a button's
// action twice. The lock only compares times; nothing is drawn differently while it holds.
class TapLock {
 public:
  static constexpr std::chrono::seconds kLockTime{1};

  explicit TapLock(const platform::Clock* clock = nullptr)
      : clock_(clock != nullptr ? clock : &platform::Clock::system()) {}

  // True when the tap is accepted; the lock then holds for kLockTime.
  bool tryAccept() {
    const auto now = clock_->now();
    if (locked_ && now < unlockAt_) return false;
    locked_ = true;
    unlockAt_ = now + kLockTime;
    return true;
  }

 private:
  const platform::Clock* clock_;
  bool locked_ = false;
  platform::Clock::TimePoint unlockAt_{};
};

}  // namespace rododez::kit
