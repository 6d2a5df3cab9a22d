/*
 * Turns timer events into states, one event at a time. handle() drives the timer and emits the
 * matching state, and an expired count comes back as events in the same queue instead of changing
 * the state directly.
 */
#include "shell/features/time_out/time_out_bloc.h"

#include "platform/overloaded.h"

namespace rododez::shell {

TimeOutBloc::TimeOutBloc(const platform::Clock& clock)
    : Bloc(TimerInactive{}, framework::Ordering::Sequential),
      timer_(TimeOutTimer::kIdleTimeout, clock) {}

TimeOutBloc::~TimeOutBloc() { close(); }

void TimeOutBloc::close() {
  // Lets the destructor run after an explicit close() without disposing twice.
  if (isClosed()) return;
  timer_.dispose();
  Bloc::close();
}

// StopTimer goes first: it clears the expired callback, which the timer still holds, and leaves
// TimeoutReached as the last state emitted.
void TimeOutBloc::timeOutCallback() {
  add(StopTimer{});
  add(NotifyTimeoutReached{});
}

QCoro::Task<void> TimeOutBloc::handle(TimeOutEvent event) {
  std::visit(platform::Overloaded{
                 [this](const StartTimer& start) {
                   timer_.start([this] { timeOutCallback(); }, start.duration);
                   emitState(TimerActive{});
                 },
                 [this](const StartFreshTimer& fresh) {
                   // The timer throws when started while active, and also when stopped while idle,
                   // hence the check.
                   if (timer_.isActive()) {
                     emitState(TimerInactive{});
                     timer_.stop();
                   }
                   timer_.start([this] { timeOutCallback(); }, fresh.duration);
                   emitState(TimerActive{});
                 },
                 [this](const StopTimer&) {
                   emitState(TimerInactive{});
                   timer_.stop();
                 },
                 [this](const StopTimerIfActive&) {
                   if (std::holds_alternative<TimerActive>(state())) add(StopTimer{});
                 },
                 [this](const RestartTimer&) { timer_.restart(); },
                 [this](const NotifyTimeoutReached&) { emitState(TimeoutReached{}); },
             },
             event);
  co_return;
}

}  // namespace rododez::shell
