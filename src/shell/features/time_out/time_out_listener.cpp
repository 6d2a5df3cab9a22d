#include "shell/features/time_out/time_out_listener.h"

#include <QApplication>
#include <QEvent>
#include <QInputEvent>
#include <QMouseEvent>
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
    case QEvent::MouseButtonDblClick:
      // Only the primary button counts (a double click's second press arrives as the double
      // click); a press counts wherever it lands, also on a view that takes it.
      if (static_cast<const QMouseEvent*>(event)->button() != Qt::LeftButton) break;
      countInput(watched, event);
      break;
    case QEvent::TouchBegin: countInput(watched, event); break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      // A key counts only when no view inside the window consumed it: Qt hands a key event the
      // focused view left alone on to its parents, so one that reaches the window itself was
      // taken by nobody on its way.
      if (watched == window_) restart();
      break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

void TimeOutListener::countInput(QObject* watched, QEvent* event) {
  // Only input meant for this window counts; the event always goes on.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || !window_ || widget->window() != window_->window()) return;
  // A pointer event a view leaves alone travels on to its parents and passes this filter once per
  // step, as a new copy with the same time stamp: it still counts once.
  const auto* input = static_cast<const QInputEvent*>(event);
  const quint64 timestamp = input->timestamp();
  const SeenInput seen{timestamp == 0 ? event : nullptr, event->type(), timestamp};
  if (seen == lastInput_) return;
  lastInput_ = seen;
  restart();
}

void TimeOutListener::restart() {
  if (std::holds_alternative<TimerActive>(bloc_.state())) bloc_.add(RestartTimer{});
}

}  // namespace rododez::shell
