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
  params_.clock->runAfter(std::chrono::seconds(1), [this, watch = ticks_.watch()] {
    if (watch) tick();
  });
}

void TransactionCountdown::tick() {
  if (currentSeconds_ > 0) {
    --currentSeconds_;
    if (params_.onTick) params_.onTick(std::max(currentSeconds_, 0));
    scheduleTick();
    return;
  }
  running_ = false;
  ticks_.renew();
  if (params_.onFinished) params_.onFinished();
}

}  // namespace rododez::transactions
