#pragma once

#include "platform/broadcast.h"
#include "platform/liveness.h"
#include "platform/unhandled_error.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <QCoro/QCoroTask>

#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace rododez::shell {

// Base of every state machine. Events and states are small value types (usually std::variant of
// the event and state classes). `add` starts the handler of an event at once, without waiting for
// the handlers of earlier events, so handlers that await the engine interleave at their waits. A
// handler changes the state through `emitState`; a state equal to the current one is not emitted
// again once any state has been emitted. An error that ends a handler is reported as an unhandled
// error, changes no state and does not stop later events. After `close`, nothing is emitted any
// more.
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
class Bloc {
 public:
  explicit Bloc(State initial, Ordering ordering = Ordering::Concurrent)
      : core_(std::make_shared<Core>(std::move(initial))), ordering_(ordering) {
    core_->owner = this;
    core_->ownerAlive = liveness_.watch();
  }
  Bloc(const Bloc&) = delete;
  Bloc& operator=(const Bloc&) = delete;
  virtual ~Bloc() { core_->closed = true; }

  [[nodiscard]] const State& state() const { return core_->state; }

  // Subscribes to the states emitted from now on (delivered on the event loop).
  [[nodiscard]] platform::Subscription listen(std::function<void(const State&)> handler) {
    return core_->states.listen(std::move(handler));
  }

  void add(Event event) {
    if (core_->closed) return;
    if (ordering_ == Ordering::Concurrent) {
      run(core_, handle(std::move(event)));
      return;
    }
    core_->queue.push_back(std::move(event));
    if (core_->draining) return;
    core_->draining = true;
    std::weak_ptr<Core> weak = core_;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak] {
          if (auto core = weak.lock()) drain(core);
        },
        Qt::QueuedConnection);
  }

  virtual void close() { core_->closed = true; }
  [[nodiscard]] bool isClosed() const { return core_->closed; }

 protected:
  // Ends when this state machine is destroyed: what a handler checks after each of its waits.
  [[nodiscard]] platform::Liveness::Watch watch() const { return liveness_.watch(); }

  // The handler of one event; implementations dispatch on the event's type.
  virtual QCoro::Task<void> handle(Event event) = 0;

  void emitState(State state) {
    Core& core = *core_;
    if (core.closed) return;
    if (core.emitted && state == core.state) return;
    core.emitted = true;
    core.state = std::move(state);
    core.states.add(core.state);
  }

 private:
  struct Core {
    explicit Core(State initial) : state(std::move(initial)) {}
    Bloc* owner = nullptr;  // used only while `ownerAlive`
    platform::Liveness::Watch ownerAlive;
    std::deque<Event> queue;
    bool draining = false;
    State state;
    bool emitted = false;
    bool closed = false;
    platform::Broadcast<State> states;
  };

  // Keeps the core alive while the handler runs, and turns its failure into a report.
  static QCoro::Task<void> run(std::shared_ptr<Core> core, QCoro::Task<void> handler) {
    try {
      co_await handler;
    } catch (const std::exception& error) {
      platform::reportUnhandledError(error.what());
    } catch (...) {
      platform::reportUnhandledError("unknown error in a state machine handler");
    }
    (void)core;
  }

  // Handles queued events one after the other while the state machine exists.
  static QCoro::Task<void> drain(std::shared_ptr<Core> core) {
    while (!core->queue.empty() && !core->closed && core->ownerAlive) {
      Event next = std::move(core->queue.front());
      core->queue.pop_front();
      auto running = run(core, core->owner->handle(std::move(next)));
      co_await running;
    }
    core->draining = false;
  }

  std::shared_ptr<Core> core_;
  Ordering ordering_;
  platform::Liveness liveness_;
};

}  // namespace rododez::shell
