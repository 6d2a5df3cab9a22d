#include "shell/features/time_out/time_out_timer.h"

#include <QDebug>

namespace rododez::shell {

TimeOutTimer::TimeOutTimer(std::chrono::seconds duration, const platform::Clock& clock)
    : duration_(duration), clock_(clock) {}

TimeOutTimer::~TimeOutTimer() { countdown_.active.reset(); }

void TimeOutTimer::schedule(platform::Clock::Duration delay) {
  countdown_.scheduled = true;
  clock_.runAfter(delay, [this, alive = liveness_.watch()] {
    if (!alive) return;
    countdown_.scheduled = false;
    if (!countdown_.active) return;
    // A restart only moved the deadline on: the one countdown waits for the rest.
    const auto now = clock_.now();
    if (now < countdown_.deadline) {
      schedule(countdown_.deadline - now);
      return;
    }
    qDebug() << "[TimeOutTimer] Timed out!";
    const std::function<void()> callback = *countdown_.active;
    callback();
  });
}

void TimeOutTimer::countFromNow() {
  countdown_.deadline = clock_.now() + duration_;
  // Never more than one countdown waits on the clock, however often the count starts again; a
  // waiting one always ends at or before the new deadline, since every count is equally long.
  if (!countdown_.scheduled) schedule(duration_);
}

void TimeOutTimer::start(std::function<void()> callback, std::optional<std::chrono::seconds>) {
  if (countdown_.active) throw std::logic_error("A timer is already active");
  countdown_.active = std::move(callback);
  countFromNow();
  qDebug() << "[TimeOutTimer] New timer started";
}

void TimeOutTimer::restart() {
  if (!countdown_.active) throw std::logic_error("No active timer, call startTimer to create one");
  countFromNow();
  qDebug() << "[TimeOutTimer] Timer restarted";
}

void TimeOutTimer::stop() {
  if (!countdown_.active) throw std::logic_error("No active timer, call startTimer to create one");
  countdown_.active.reset();
  qDebug() << "[TimeOutTimer] Timer stopped";
}

void TimeOutTimer::dispose() {
  if (countdown_.active) stop();
}

}  // namespace rododez::shell
