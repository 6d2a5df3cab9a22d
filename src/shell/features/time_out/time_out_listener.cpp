#include "shell/features/time_out/time_out_listener.h"

#include <QApplication>
#include <QEvent>
#include <QInputEvent>
#include <QWidget>

namespace rododez::shell {

TimeOutListener::TimeOutListener(QWidget& window, TimeOutBloc& timeOutBloc,
                                 std::function<void()> onTimeout)
    : QObject(&window), window_(&window), bloc_(timeOutBloc), onTimeout_(std::move(onTimeout)) {
  // Input anywhere in the application reaches the filter, also what inner widgets consume.
  qApp->installEventFilter(this);
  states_ = bloc_.listen([this](const TimeOutState& state) {
    if (std::holds_alternative<TimeoutReached>(state) && onTimeout_) onTimeout_();
  });
}

bool TimeOutListener::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      // Only input meant for this window counts; the event always goes on.
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget == nullptr || !window_ || widget->window() != window_->window()) break;
      // An event a widget leaves alone travels on to its parents and passes this filter once per
      // step (a mouse event as a new copy with the same time stamp, a key event as the same
      // object): it still counts once.
      const auto* input = static_cast<const QInputEvent*>(event);
      const quint64 timestamp = input->timestamp();
      const SeenInput seen{timestamp == 0 ? event : nullptr, event->type(), timestamp};
      if (seen == lastInput_) break;
      lastInput_ = seen;
      if (std::holds_alternative<TimerActive>(bloc_.state())) bloc_.add(RestartTimer{});
      break;
    }
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace rododez::shell
