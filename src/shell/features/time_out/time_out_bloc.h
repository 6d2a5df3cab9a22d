#pragma once

#include "framework/bloc/bloc.h"
#include "shell/features/time_out/time_out_timer.h"

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

namespace rododez::shell {

struct StartTimer {
  std::optional<std::chrono::seconds> duration;
};
// Stops a running count and starts a fresh one. Whether one runs is decided when the event's turn
// comes, not when it is added: a start still waiting in the queue counts.
struct StartFreshTimer {
  std::optional<std::chrono::seconds> duration;
};
struct StopTimer {};
struct StopTimerIfActive {};
struct RestartTimer {};
struct NotifyTimeoutReached {};
using TimeOutEvent = std::variant<StartTimer, StartFreshTimer, StopTimer, StopTimerIfActive,
                                  RestartTimer, NotifyTimeoutReached>;

// States have no value equality: every emission reaches the listeners.
struct TimerInactive {
  friend bool operator==(const TimerInactive&, const TimerInactive&) { return false; }
};
struct TimerActive {
  friend bool operator==(const TimerActive&, const TimerActive&) { return false; }
};
struct TimeoutReached {
  friend bool operator==(const TimeoutReached&, const TimeoutReached&) { return false; }
};
using TimeOutState = std::variant<TimerInactive, TimerActive, TimeoutReached>;

// The idle time-out of a logged-in user: 600 s without input end in TimeoutReached. Events are
// handled in order. It does not follow the engine's transaction events itself: the transaction
// state machine, which knows which of them a panel waits on, pauses and resumes it.
class TimeOutBloc final : public framework::Bloc<TimeOutEvent, TimeOutState> {
 public:
  explicit TimeOutBloc(const platform::Clock& clock = platform::Clock::system());
  ~TimeOutBloc() override;

  void close() override;

 protected:
  QCoro::Task<void> handle(TimeOutEvent event) override;

 private:
  void timeOutCallback();

  TimeOutTimer timer_;
};

}  // namespace rododez::shell
