#pragma once

#include "platform/broadcast.h"
#include "platform/unhandled_error.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace rododez::shell {

// Base of every state machine. Events and states are small value types (usually std::variant of
// the event and state classes). `add` starts the handler of an event at once, without waiting for
// the handlers of earlier events, so handlers that await the engine interleave at their waits. A
// handler changes the state through `emitState`; a state equal to the current one is not emitted again
// once any state has been emitted. An error that ends a handler is reported as an unhandled error,
// changes no state and does not stop later events. After `close`, nothing is emitted any more.
template <typename Event, typename State>
class Bloc {
 public:
  explicit Bloc(State initial) : core_(std::make_shared<Core>(std::move(initial))) {}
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
    run(core_, handle(std::move(event)));
  }

  virtual void close() { core_->closed = true; }
  [[nodiscard]] bool isClosed() const { return core_->closed; }

 protected:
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
    State state;
    bool emitted = false;
    bool closed = false;
    platform::Broadcast<State> states;
  };

  // Keeps the core alive while the handler runs, and turns its failure into a report.
  static QCoro::Task<void> run(std::shared_ptr<Core> core, QCoro::Task<void> handler) {
    try {
      co_await std::move(handler);
    } catch (const std::exception& error) {
      platform::reportUnhandledError(error.what());
    } catch (...) {
      platform::reportUnhandledError("unknown error in a state machine handler");
    }
    (void)core;
  }

  std::shared_ptr<Core> core_;
};

}  // namespace rododez::shell
