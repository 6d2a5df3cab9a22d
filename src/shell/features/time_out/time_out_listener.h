#pragma once

#include "shell/features/time_out/time_out_bloc.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace rododez::shell {

// Watches the whole window: a press of the primary pointer button or a touch anywhere, and a key
// event that no view inside the window consumed, restart a running idle timer; the time-out runs
// `onTimeout` once per TimeoutReached.
class TimeOutListener : public QObject {
  Q_OBJECT

 public:
  TimeOutListener(QWidget& window, TimeOutBloc& timeOutBloc, std::function<void()> onTimeout);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Restarts a running timer for the pointer input `event`, once per input.
  void countInput(QObject* watched, QEvent* event);
  void restart();

  // The input seen last: the same type and time stamp, or for input without a time stamp the
  // same event object and type, is the same input.
  struct SeenInput {
    const QEvent* event = nullptr;
    int type = 0;
    quint64 timestamp = 0;
    friend bool operator==(const SeenInput&, const SeenInput&) = default;
  };

  QPointer<QWidget> window_;
  SeenInput lastInput_;
  TimeOutBloc& bloc_;
  std::function<void()> onTimeout_;
  platform::Subscription states_;
};

}  // namespace rododez::shell
