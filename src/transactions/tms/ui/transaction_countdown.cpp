#include "transactions/tms/ui/transaction_countdown.h"

#include <algorithm>
#include <chrono>

namespace rododez::transactions {

TransactionCountdown::TransactionCountdown(Params params, QObject* parent)
    : QObject(parent), params_(std::move(params)) {
  if (params_.clock == nullptr) params_.clock = &platform::Clock::system();
  currentSeconds_ = params_.seconds;
}

TransactionCountdown::~TransactionCountdown() {
  ++*generation_;
}

void TransactionCountdown::start() {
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
  ++*generation_;
}

void TransactionCountdown::scheduleTick() {
  std::weak_ptr<int> generation = generation_;
  const int expected = *generation_;
  params_.clock->runAfter(std::chrono::seconds(1), [this, generation, expected] {
    const auto live = generation.lock();
    if (!live || *live != expected) return;
    tick();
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
  ++*generation_;
  if (params_.onFinished) params_.onFinished();
}

}  // namespace rododez::transactions
