#pragma once

#include "bridge/domain/corvex_api.h"
#include "bridge/domain/event_listener/tms_event_listener.h"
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

// The idle time-out of a logged-in user: 600 s without input end in TimeoutReached. A pushed
// transaction stops the count and its end starts a fresh one. Events are handled in order.
class TimeOutBloc final : public framework::Bloc<TimeOutEvent, TimeOutState> {
 public:
  TimeOutBloc(bridge::MasterEventListener* api,
              const platform::Clock& clock = platform::Clock::system());
  ~TimeOutBloc() override;

  // Starts following the engine's transaction events when the engine API came after this state
  // machine (start-up shows the splash screen before it creates the engine). Once only.
  void attachApi(bridge::MasterEventListener* api);

  void close() override;

 protected:
  QCoro::Task<void> handle(TimeOutEvent event) override;

 private:
  void timeOutCallback();

  bridge::MasterEventListener* api_;
  TimeOutTimer timer_;
  bridge::TmsEventListener listener_;
  platform::Subscription transactionStart_;
  platform::Subscription transactionEnd_;
};

}  // namespace rododez::shell
