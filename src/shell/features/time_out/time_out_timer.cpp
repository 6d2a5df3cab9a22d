#include "shell/features/time_out/time_out_timer.h"

#include <QDebug>

namespace rododez::shell {

TimeOutTimer::TimeOutTimer(std::chrono::seconds duration, const platform::Clock& clock)
    : duration_(duration), clock_(clock) {}

TimeOutTimer::~TimeOutTimer() { ++*generation_; }

void TimeOutTimer::schedule() {
  const unsigned long long mine = ++*generation_;
  std::weak_ptr<unsigned long long> generation = generation_;
  clock_.runAfter(duration_, [this, generation, mine] {
    const auto current = generation.lock();
    if (!current || *current != mine || !active_) return;
    qDebug() << "[TimeOutTimer] Timed out!";
    (*active_)();
  });
}

void TimeOutTimer::start(std::function<void()> callback, std::optional<std::chrono::seconds>) {
  if (active_) throw std::logic_error("A timer is already active");
  active_ = std::move(callback);
  schedule();
  qDebug() << "[TimeOutTimer] New timer started";
}

void TimeOutTimer::restart() {
  if (!active_) throw std::logic_error("No active timer, call startTimer to create one");
  schedule();
  qDebug() << "[TimeOutTimer] Timer restarted";
}

void TimeOutTimer::stop() {
  if (!active_) throw std::logic_error("No active timer, call startTimer to create one");
  ++*generation_;
  active_.reset();
  qDebug() << "[TimeOutTimer] Timer stopped";
}

void TimeOutTimer::dispose() {
  if (active_) stop();
}

}  // namespace rododez::shell
