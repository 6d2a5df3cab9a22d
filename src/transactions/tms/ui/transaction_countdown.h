#pragma once

#include <QObject>
#include <functional>

#include "platform/clock.h"
#include "platform/liveness.h"

namespace rododez::transactions {

// A count-down in whole seconds: N, N-1, ..., 0 at one-second steps, then `onFinished` one second
// after 0 was shown (N+1 seconds after the start). A start at 0 or below finishes at once. `stop`
// (or the owner going away) cancels it; a stopped count-down never finishes.
//
// Each step reads the clock: what it shows is what is left of the time counted from the start, so
// a step that runs late (a busy machine, a coarse timer, a machine that slept) skips the seconds
// that passed instead of adding its delay to every step after it.
class TransactionCountdown : public QObject {
  Q_OBJECT

 public:
  struct Params {
    int seconds = 0;
    // Runs with the seconds left (never below 0) at the start and at every step.
    std::function<void(int secondsLeft)> onTick;
    std::function<void()> onFinished;
    const platform::Clock* clock = nullptr;  // absent: the system clock
  };

  explicit TransactionCountdown(Params params, QObject* parent = nullptr);

  void start();
  void stop();
  [[nodiscard]] int currentSeconds() const { return currentSeconds_; }
  [[nodiscard]] bool isRunning() const { return running_; }

 private:
  void scheduleTick();
  void tick();

  Params params_;
  platform::Clock::TimePoint startedAt_{};
  int currentSeconds_ = 0;
  bool running_ = false;
  // A tick scheduled on the clock counts only while its watch lives: stopping renews it, and
  // the count-down going away ends it.
  platform::Liveness ticks_;
};

}  // namespace rododez::transactions
