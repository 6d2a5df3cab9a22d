#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace rododez::platform {

// The time source of everything that waits or locks for a while, so tests can move time on
// instead of sleeping.
//
// A wait never runs before its due time by the clock's own `now()`: the timer underneath may wake
// a little early (a coarse Qt timer by up to 5 % of its interval, any timer by the rounding of its
// whole milliseconds), and a wake-up before the due time arms it again for the rest. So a caller
// that compares `now()` with the moment it waited for always finds that moment passed. A wait may
// run late (a busy machine, a coarse timer); what must happen by a moment reads the clock there.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  // What `runAfter` hands back: the wait, for `cancel`.
  using WaitId = unsigned long long;

  Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  virtual ~Clock() = default;

  [[nodiscard]] virtual TimePoint now() const = 0;

  // Runs `callback` once on the event loop, once `delay` has passed by `now()` (a delay below 0
  // counts as 0).
  WaitId runAfter(Duration delay, std::function<void()> callback) const;

  // Forgets a wait that has not run: its callback never runs, and its timer stops. A wait that
  // ran, or was cancelled before, is ignored.
  void cancel(WaitId wait) const;

  // How many waits were ever armed with `runAfter`: a test sees the program take something in by
  // the wait it arms for it.
  [[nodiscard]] WaitId waitsArmed() const { return lastWait_; }

  // The process-wide monotonic clock (std::chrono::steady_clock), its waits on precise Qt timers.
  static const Clock& system();

 protected:
  // The timer underneath: wakes the wait (`wake`) once, about `delay` from now, a little early or
  // late as a timer may, never before it was armed.
  virtual void arm(WaitId wait, Duration delay) const = 0;
  // Stops the timer of a wait that has not woken.
  virtual void disarm(WaitId wait) const = 0;
  // The timer of `wait` woke: its callback runs when the wait is due by `now()`, else the timer is
  // armed again for the rest. A wait cancelled meanwhile is ignored.
  void wake(WaitId wait) const;
  // When the wait runs at the earliest; absent: it ran or was cancelled.
  [[nodiscard]] std::optional<TimePoint> dueOf(WaitId wait) const;

 private:
  struct Wait {
    TimePoint due;
    std::function<void()> callback;
  };
  mutable std::unordered_map<WaitId, Wait> waits_;
  mutable WaitId lastWait_ = 0;
};

// A clock that stands still until it is set or advanced; for tests. A wait's timer wakes when the
// clock is moved to or past its wake time, in the order of those times.
//
// With `Jitter`, its timers are as imprecise as a coarse Qt timer on a busy machine: each wakes up
// to `share` of its delay (at least `least`) early or late, drawn from a seeded stream, so waits
// due together, or close together, may run in either order; a timer woken early is armed again
// for the rest, as on the real clock. Without it, each wakes exactly at its due time, and waits
// due together run in the order they were armed.
class ManualClock final : public Clock {
 public:
  struct Jitter {
    std::uint64_t seed = 1;
    double share = 0.05;
    Duration least = std::chrono::milliseconds(3);
  };

  ManualClock() = default;
  explicit ManualClock(std::optional<Jitter> jitter) { setJitter(jitter); }

  [[nodiscard]] TimePoint now() const override { return now_; }

  // Moves the clock to `time` at once (a jump: every timer that wakes by then wakes at `time`, in
  // the order of their wake times; what they arm counts from `time`).
  void set(TimePoint time);
  void advance(Duration by) { set(now_ + by); }

  // The timers' imprecision from now on; absent: none.
  void setJitter(std::optional<Jitter> jitter);
  [[nodiscard]] const std::optional<Jitter>& jitter() const { return jitter_; }
  // The most a timer armed for `delay` wakes after its due time.
  [[nodiscard]] Duration latestBy(Duration delay) const;

  // The waits armed and not yet run.
  [[nodiscard]] std::size_t pendingCount() const { return timers_.size(); }
  // When the next timer wakes (with jitter, not always when its wait is due); absent: none waits.
  [[nodiscard]] std::optional<TimePoint> nextDue() const;
  // Whether a wait due at or before `time` has not run yet (its timer may wake after `time`).
  [[nodiscard]] bool waitsDueBy(TimePoint time) const;

 protected:
  void arm(WaitId wait, Duration delay) const override;
  void disarm(WaitId wait) const override;

 private:
  struct Timer {
    TimePoint wake;
    std::uint64_t order;  // the order they were armed in, among equal wake times
    WaitId wait;
  };

  TimePoint now_{std::chrono::hours(1)};
  std::optional<Jitter> jitter_;
  // The state of the jitter's draws (a SplitMix64 stream).
  mutable std::uint64_t draws_ = 0;
  mutable std::vector<Timer> timers_;
  mutable std::uint64_t nextOrder_ = 0;
};

}  // namespace rododez::platform
