#pragma once

#include "platform/clock.h"
#include "platform/liveness.h"

#include <QLabel>
#include <QString>

#include <functional>
#include <memory>

namespace rododez::idp {

// Remaining seconds as the code forms show them: days, hours and minutes only when needed, the
// seconds always with two digits (45 -> "0:45", 3725 -> "1:2:05").
QString formatRemaining(int seconds);

// A count-down by whole seconds on a clock: starts at `seconds`, goes down by one each second,
// shows what `builder` makes of the remaining seconds and runs `onFinished` one second after it
// showed 0 (at once when it starts below 1). Stops when it goes away.
class CustomCountdown : public QLabel {
 public:
  struct Params {
    int seconds = 0;
    std::function<QString(int remaining)> builder;
    std::function<void()> onFinished;
    QString timerName;                       // "Session", "Resend", "Disable"
    const platform::Clock* clock = nullptr;  // absent: the system clock
  };

  explicit CustomCountdown(Params params, QWidget* parent = nullptr);
  ~CustomCountdown() override;

  [[nodiscard]] int remaining() const { return remaining_; }
  [[nodiscard]] bool finished() const { return finished_; }
  [[nodiscard]] const QString& timerName() const { return params_.timerName; }

 private:
  [[nodiscard]] const platform::Clock& clock() const;
  void schedule();
  void tick();
  void show(int seconds);

  Params params_;
  platform::Clock::TimePoint startedAt_;
  int remaining_;
  bool finished_ = false;
  platform::Liveness liveness_;
};

}  // namespace rododez::idp
