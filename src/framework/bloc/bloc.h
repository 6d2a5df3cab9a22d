#pragma once

#include "framework/bloc/cubit.h"
#include "platform/unhandled_error.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <QCoro/QCoroTask>

#include <deque>
#include <exception>
#include <memory>
#include <utility>

namespace rododez::framework {

// A state machine driven by events (usually a std::variant of the event classes); the state, its
// emission, closing and the watch come from `Cubit`, with changes only emitted. `add` starts the
// handler of an event at once, without waiting for the handlers of earlier events, so handlers
// that await the engine interleave at their waits. An error that ends a handler is reported as an
// unhandled error, changes no state and does not stop later events. After `close`, events are
// ignored.
//
// A handler that awaits may outlive its state machine (the page that owns it is replaced while
// the engine answers): it takes `watch()` before the wait and touches `this` afterwards only
// while the watch is alive.
//
// A state machine made with `Ordering::Sequential` handles its events one at a time in the order
// they were added instead, starting on the event loop after `add` returns: an event added while
// a handler runs (also by the handler itself) waits behind every event already queued.
enum class Ordering { Concurrent, Sequential };

template <typename Event, typename State>
class Bloc : public Cubit<State> {
 public:
  explicit Bloc(State initial, Ordering ordering = Ordering::Concurrent)
      : Cubit<State>(std::move(initial)),
        queue_(std::make_shared<Queue>(this, this->watch())),
        ordering_(ordering) {}

  // A press that sends a request (`isSubmission`) is dropped while another is on its way or the
  // screen's request is done.
  void add(Event event) {
    if (this->isClosed()) return;
    if (isSubmission(event) && !this->submission_.begin()) return;
    if (ordering_ == Ordering::Concurrent) {
      run(queue_, handle(std::move(event)));
      return;
    }
    queue_->events.push_back(std::move(event));
    if (queue_->draining) return;
    queue_->draining = true;
    std::weak_ptr<Queue> weak = queue_;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak] {
          if (auto queue = weak.lock()) drain(queue);
        },
        Qt::QueuedConnection);
  }

 protected:
  // The handler of one event; implementations dispatch on the event's type.
  virtual QCoro::Task<void> handle(Event event) = 0;

  // Whether the event is a customer's press that sends a request. Its handler either sends it, or
  // opens the submission again (`submission_.reopen()`) when it sends nothing after all.
  [[nodiscard]] virtual bool isSubmission(const Event&) const { return false; }

 private:
  // What running handlers share with the state machine and keep past its end: the events still
  // to hand over, and the owner to hand them to while `ownerAlive`.
  struct Queue {
    Queue(Bloc* handler, platform::Liveness::Watch handlerAlive)
        : owner(handler), ownerAlive(std::move(handlerAlive)) {}
    Bloc* owner;  // used only while `ownerAlive`
    platform::Liveness::Watch ownerAlive;
    std::deque<Event> events;
    bool draining = false;
  };

  // Keeps the queue alive while the handler runs, and turns its failure into a report.
  static QCoro::Task<void> run(std::shared_ptr<Queue> queue, QCoro::Task<void> handler) {
    try {
      co_await handler;
    } catch (const std::exception& error) {
      platform::reportUnhandledError(error.what());
    } catch (...) {
      platform::reportUnhandledError("unknown error in a state machine handler");
    }
    (void)queue;
  }

  // Handles queued events one after the other while the state machine exists and is open; a
  // handler that ends after its owner has gone hands nothing more over.
  static QCoro::Task<void> drain(std::shared_ptr<Queue> queue) {
    while (!queue->events.empty() && queue->ownerAlive && !queue->owner->isClosed()) {
      Event next = std::move(queue->events.front());
      queue->events.pop_front();
      auto running = run(queue, queue->owner->handle(std::move(next)));
      co_await running;
    }
    queue->draining = false;
  }

  std::shared_ptr<Queue> queue_;
  Ordering ordering_;
};

}  // namespace rododez::framework
