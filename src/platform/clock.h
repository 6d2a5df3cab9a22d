#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace rododez::platform {

// The time source of everything that waits or locks for a while, so tests can move time on
// instead of sleeping.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;
  [[nodiscard]] virtual TimePoint now() const = 0;

  // Runs `callback` once on the event loop when `delay` has passed on this clock. Real clocks use
  // a Qt timer; a ManualClock runs it when it is moved past the due time.
  virtual void runAfter(Duration delay, std::function<void()> callback) const {
    // A Qt timer takes its interval as int milliseconds (under 25 days): a longer wait is a
    // chain of such timers.
    constexpr long long kLongestStep = std::numeric_limits<int>::max();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delay).count();
    if (ms > kLongestStep) {
      QTimer::singleShot(
          static_cast<int>(kLongestStep), QCoreApplication::instance(),
          [this, rest = delay - std::chrono::milliseconds(kLongestStep),
           callback = std::move(callback)]() mutable { runAfter(rest, std::move(callback)); });
      return;
    }
    QTimer::singleShot(static_cast<int>(std::max<long long>(0, ms)), QCoreApplication::instance(),
                       std::move(callback));
  }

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

// A clock that stands still until it is set or advanced; for tests. Callbacks scheduled with
// `runAfter` run, in due order, when the clock is moved to or past their due time.
class ManualClock final : public Clock {
 public:
  [[nodiscard]] TimePoint now() const override { return now_; }
  void set(TimePoint time) {
    now_ = time;
    runDue();
  }
  void advance(std::chrono::steady_clock::duration by) { set(now_ + by); }

  void runAfter(Duration delay, std::function<void()> callback) const override {
    pending_.push_back(Pending{now_ + delay, nextSerial_++, std::move(callback)});
  }
  [[nodiscard]] std::size_t pendingCount() const { return pending_.size(); }
  // When the earliest callback waiting is due; absent: none waits.
  [[nodiscard]] std::optional<TimePoint> nextDue() const {
    auto next = std::min_element(pending_.begin(), pending_.end(),
                                 [](const Pending& a, const Pending& b) { return a.due < b.due; });
    if (next == pending_.end()) return std::nullopt;
    return next->due;
  }

 private:
  struct Pending {
    TimePoint due;
    unsigned long long serial;
    std::function<void()> callback;
  };

  void runDue() {
    for (;;) {
      auto next = std::min_element(pending_.begin(), pending_.end(),
                                   [](const Pending& a, const Pending& b) {
                                     return a.due != b.due ? a.due < b.due : a.serial < b.serial;
                                   });
      if (next == pending_.end() || next->due > now_) return;
      auto callback = std::move(next->callback);
      pending_.erase(next);
      if (callback) callback();  // may schedule more
    }
  }

  TimePoint now_{std::chrono::hours(1)};
  mutable std::vector<Pending> pending_;
  mutable unsigned long long nextSerial_ = 0;
};

}  // namespace rododez::platform
