#include "transactions/tms/ui/transaction_countdown.h"

#include <algorithm>
#include <chrono>

namespace rododez::transactions {

TransactionCountdown::TransactionCountdown(Params params, QObject* parent)
    : QObject(parent), params_(std::move(params)) {
  if (params_.clock == nullptr) params_.clock = &platform::Clock::system();
  currentSeconds_ = params_.seconds;
}

void TransactionCountdown::start() {
  ticks_.renew();  // a restart replaces the ticks of the run before it
  startedAt_ = params_.clock->now();
  currentSeconds_ = params_.seconds;
  if (params_.onTick) params_.onTick(std::max(currentSeconds_, 0));
  if (currentSeconds_ <= 0) {
    if (params_.onFinished) params_.onFinished();
    return;
  }
  running_ = true;
  scheduleTick();
}

void TransactionCountdown::stop() {
  running_ = false;
  ticks_.renew();
}

void TransactionCountdown::scheduleTick() {
  // The next whole second from the start, however late this step ran.
  const platform::Clock::TimePoint next =
      startedAt_ + std::chrono::seconds(params_.seconds - currentSeconds_ + 1);
  params_.clock->runAfter(next - params_.clock->now(), [this, watch = ticks_.watch()] {
    if (watch) tick();
  });
}

void TransactionCountdown::tick() {
  const auto elapsed =
      std::chrono::floor<std::chrono::seconds>(params_.clock->now() - startedAt_).count();
  if (elapsed <= params_.seconds) {
    currentSeconds_ = params_.seconds - static_cast<int>(elapsed);
    if (params_.onTick) params_.onTick(currentSeconds_);
    scheduleTick();
    return;
  }
  // A step so late that the time is over: 0 is shown as it ends.
  if (currentSeconds_ != 0) {
    currentSeconds_ = 0;
    if (params_.onTick) params_.onTick(0);
  }
  running_ = false;
  ticks_.renew();
  if (params_.onFinished) params_.onFinished();
}

}  // namespace rododez::transactions
