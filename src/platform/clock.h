#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rododez::platform {

// The time source of everything that waits or locks for a while, so tests can move time on
// instead of sleeping.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  // What `runAfter` hands back: the wait, for `cancel`.
  using WaitId = unsigned long long;

  virtual ~Clock() = default;
  [[nodiscard]] virtual TimePoint now() const = 0;

  // Runs `callback` once on the event loop when `delay` has passed on this clock. Real clocks use
  // a Qt timer; a ManualClock runs it when it is moved past the due time.
  virtual WaitId runAfter(Duration delay, std::function<void()> callback) const {
    const WaitId id = ++lastWait_;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timers_.emplace(id, timer);
    Duration rest = delay;
    const int first = nextStep(rest);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [this, id, timer, rest, callback = std::move(callback)]() mutable {
                       // A Qt timer takes its interval as int milliseconds (under 25 days): a
                       // longer wait runs it again for the rest.
                       if (rest > Duration::zero()) {
                         timer->start(nextStep(rest));
                         return;
                       }
                       timers_.erase(id);
                       timer->deleteLater();
                       callback();
                     });
    timer->start(first);
    return id;
  }

  // Forgets a wait that has not run: its callback never runs, and a real timer stops. A wait that
  // ran, or was cancelled before, is ignored.
  virtual void cancel(WaitId wait) const {
    const auto found = timers_.find(wait);
    if (found == timers_.end()) return;
    if (QTimer* timer = found->second) {
      timer->stop();
      timer->deleteLater();
    }
    timers_.erase(found);
  }

  // The process-wide monotonic clock.
  static const Clock& system();

 private:
  // The interval of a Qt timer's next run for a wait of `rest`, taken off `rest`.
  static int nextStep(Duration& rest) {
    constexpr long long kLongestStep = std::numeric_limits<int>::max();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(rest).count();
    const long long step = std::clamp<long long>(ms, 0, kLongestStep);
    rest = ms > kLongestStep ? rest - std::chrono::milliseconds(step) : Duration::zero();
    return static_cast<int>(step);
  }

  mutable WaitId lastWait_ = 0;
  // The Qt timers of the waits not run yet; the application deletes them should it end first.
  mutable std::unordered_map<WaitId, QPointer<QTimer>> timers_;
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

  WaitId runAfter(Duration delay, std::function<void()> callback) const override {
    pending_.push_back(Pending{now_ + delay, nextSerial_, std::move(callback)});
    return nextSerial_++;
  }
  void cancel(WaitId wait) const override {
    std::erase_if(pending_, [wait](const Pending& pending) { return pending.serial == wait; });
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
    WaitId serial;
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
  mutable WaitId nextSerial_ = 0;
};

}  // namespace rododez::platform
