#include "shell/core/widgets/first_paint.h"

#include <QCoroTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace rododez::shell {
namespace {

// Restarts `done` with no delay once the watched widget is painted: the awaiting code then goes
// on after the paint has been flushed, never inside it.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QTimer& done) : done_(done) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      done_.start(0);
    }
    return false;
  }

 private:
  QTimer& done_;
};

}  // namespace

QCoro::Task<void> firstPaint(QWidget& widget, std::chrono::milliseconds limit) {
  auto done = std::make_unique<QTimer>();
  done->setSingleShot(true);
  PaintWatch watch(*done);
  QPointer<QWidget> watched(&widget);
  widget.installEventFilter(&watch);
  done->start(limit);
  // The timer's own awaitable: QCoro's generic signal awaiter would bind QTimer's private
  // signal tag, which Qt passes as a null pointer, to a reference.
  auto painted = qCoro(done.get()).waitForTimeout();
  co_await painted;
  if (watched) watched->removeEventFilter(&watch);
}

}  // namespace rododez::shell
