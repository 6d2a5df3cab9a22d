#include "platform/clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace rododez::platform {

Clock::WaitId Clock::runAfter(Duration delay, std::function<void()> callback) const {
  const WaitId wait = ++lastWait_;
  delay = std::max(delay, Duration::zero());
  const TimePoint start = now();
  // A wait too long to count on this clock's time points waits until its end.
  const TimePoint due = delay < TimePoint::max() - start ? start + delay : TimePoint::max();
  waits_.emplace(wait, Wait{due, std::move(callback)});
  arm(wait, delay);
  return wait;
}

void Clock::cancel(WaitId wait) const {
  if (waits_.erase(wait) > 0) disarm(wait);
}

void Clock::wake(WaitId wait) const {
  const auto found = waits_.find(wait);
  if (found == waits_.end()) return;
  const TimePoint time = now();
  if (time < found->second.due) {
    arm(wait, found->second.due - time);
    return;
  }
  // Gone before it runs: the callback may arm or cancel waits, this one among them.
  std::function<void()> callback = std::move(found->second.callback);
  waits_.erase(found);
  if (callback) callback();
}

std::optional<Clock::TimePoint> Clock::dueOf(WaitId wait) const {
  const auto found = waits_.find(wait);
  if (found == waits_.end()) return std::nullopt;
  return found->second.due;
}

namespace {

// Precise Qt timers: a coarse one (Qt's default) may fire up to 5 % of its interval early. Their
// interval is whole milliseconds, rounded up, and an int: a longer wait wakes at the longest
// interval and is armed again for the rest.
class SystemClock final : public Clock {
 public:
  [[nodiscard]] TimePoint now() const override { return std::chrono::steady_clock::now(); }

 protected:
  void arm(WaitId wait, Duration delay) const override {
    constexpr long long kLongestInterval = std::numeric_limits<int>::max();
    const long long ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timers_[wait] = timer;
    QObject::connect(timer, &QTimer::timeout, timer, [this, wait, timer] {
      timers_.erase(wait);
      timer->deleteLater();
      wake(wait);
    });
    timer->start(static_cast<int>(std::clamp(ms, 0LL, kLongestInterval)));
  }

  void disarm(WaitId wait) const override {
    const auto found = timers_.find(wait);
    if (found == timers_.end()) return;
    if (QTimer* timer = found->second) {
      timer->stop();
      timer->deleteLater();
    }
    timers_.erase(found);
  }

 private:
  // The Qt timers of the waits not woken yet; the application deletes them should it end first.
  mutable std::unordered_map<WaitId, QPointer<QTimer>> timers_;
};

// SplitMix64: a small, well-mixed stream of 64-bit draws from any seed.
std::uint64_t nextDraw(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31U);
}

}  // namespace

const Clock& Clock::system() {
  static const SystemClock clock;
  return clock;
}

// ---- ManualClock

void ManualClock::set(TimePoint time) {
  now_ = time;
  for (;;) {
    const auto next = std::ranges::min_element(timers_, [](const Timer& a, const Timer& b) {
      return a.wake != b.wake ? a.wake < b.wake : a.order < b.order;
    });
    if (next == timers_.end() || next->wake > now_) return;
    const WaitId wait = next->wait;
    timers_.erase(next);
    wake(wait);  // may arm more
  }
}

void ManualClock::setJitter(std::optional<Jitter> jitter) {
  jitter_ = jitter;
  if (jitter_) draws_ = jitter_->seed;
}

ManualClock::Duration ManualClock::latestBy(Duration delay) const {
  if (!jitter_) return Duration::zero();
  const auto share =
      std::chrono::duration_cast<Duration>(std::chrono::duration<double, Duration::period>(
          static_cast<double>(delay.count()) * jitter_->share));
  return std::max(share, jitter_->least);
}

std::optional<ManualClock::TimePoint> ManualClock::nextDue() const {
  const auto next = std::ranges::min_element(timers_, {}, &Timer::wake);
  if (next == timers_.end()) return std::nullopt;
  return next->wake;
}

bool ManualClock::waitsDueBy(TimePoint time) const {
  return std::ranges::any_of(timers_, [&](const Timer& timer) {
    const std::optional<TimePoint> due = dueOf(timer.wait);
    return due && *due <= time;
  });
}

void ManualClock::arm(WaitId wait, Duration delay) const {
  Duration off = Duration::zero();
  if (jitter_) {
    // Late by up to the whole bound, early by up to it but never by more than half the delay: a
    // timer wakes after it was armed, and one armed again for a short rest comes closer each time.
    const Duration late = latestBy(delay);
    const Duration early = std::min(late, delay / 2);
    const auto span = static_cast<std::uint64_t>((early + late).count()) + 1;
    off = Duration(static_cast<Duration::rep>(nextDraw(draws_) % span)) - early;
  }
  const TimePoint wake =
      delay + off < TimePoint::max() - now_ ? now_ + delay + off : TimePoint::max();
  timers_.push_back(Timer{wake, nextOrder_++, wait});
}

void ManualClock::disarm(WaitId wait) const {
  std::erase_if(timers_, [wait](const Timer& timer) { return timer.wait == wait; });
}

}  // namespace rododez::platform
