#include "shell/features/time_out/time_out_bloc.h"

#include "platform/overloaded.h"

namespace rododez::shell {

TimeOutBloc::TimeOutBloc(bridge::MasterEventListener* api, const platform::Clock& clock)
    : Bloc(TimerInactive{}, framework::Ordering::Sequential),
      api_(api),
      timer_(TimeOutTimer::kIdleTimeout, clock) {
  if (api_ != nullptr) api_->addListener(&listener_);
  // A transaction may arrive while no count runs (a second one, or on a screen without one): it
  // pauses only a running count, so ordinary use reports no error.
  transactionStart_ = listener_.tmsStream().listen(
      [this](const bridge::TransactionModel&) { add(StopTimerIfActive{}); });
  transactionEnd_ = listener_.tmsResultStream().listen(
      [this](const bridge::TransactionResult&) { add(StartTimer{}); });
}

TimeOutBloc::~TimeOutBloc() { close(); }

void TimeOutBloc::attachApi(bridge::MasterEventListener* api) {
  if (api_ != nullptr || api == nullptr || isClosed()) return;
  api_ = api;
  api_->addListener(&listener_);
}

void TimeOutBloc::close() {
  if (isClosed()) return;
  transactionStart_.cancel();
  transactionEnd_.cancel();
  if (api_ != nullptr) api_->removeListener(&listener_);
  timer_.dispose();
  Bloc::close();
}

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
