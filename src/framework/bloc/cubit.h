#pragma once

#include "framework/bloc/single_submission.h"
#include "platform/broadcast.h"
#include "platform/liveness.h"

#include <functional>
#include <utility>

namespace rododez::framework {

// Whether a state equal to the current one is published again. `changesOnly` needs states that
// compare; `everyState` suits a screen that redraws on each state it is given.
enum class Emission { changesOnly, everyState };

// Base of every state machine: it holds the state and changes it through `emitState`; listeners
// get each new state on the event loop. With `Emission::changesOnly` a state equal to the current
// one is not emitted again once any state has been emitted. After `close`, nothing is emitted any
// more. A state machine without events derives from it directly and offers its operations as
// plain member functions; one with events derives from `Bloc`, which is built on it.
//
// An operation that awaits may outlive its state machine (the page that owns it is replaced while
// the engine answers): it takes `watch()` before the wait and touches `this` afterwards only
// while the watch is alive.
//
// Every press that sends a request passes the state machine's one `SingleSubmission`: a state
// machine with events names them (`Bloc::isSubmission`), one without takes `submission_.begin()`
// at the top of the operation that sends. Emitting a state the screen declares ready for another
// attempt (`readyForAnotherAttempt`) opens it again; `submission_.done()` and `reopen()` say the
// rest.
template <typename State, Emission emission = Emission::changesOnly>
class Cubit {
 public:
  explicit Cubit(State initial) : state_(std::move(initial)) {}
  Cubit(const Cubit&) = delete;
  Cubit& operator=(const Cubit&) = delete;
  virtual ~Cubit() { closed_ = true; }

  [[nodiscard]] const State& state() const { return state_; }

  // Subscribes to the states emitted from now on (delivered on the event loop).
  [[nodiscard]] platform::Subscription listen(std::function<void(const State&)> handler) {
    return states_.listen(std::move(handler));
  }

  virtual void close() { closed_ = true; }
  [[nodiscard]] bool isClosed() const { return closed_; }

  // Ends when this state machine is destroyed: what an operation checks after each of its waits,
  // and what whoever else reaches it after a wait checks first (see `WatchedPtr`).
  [[nodiscard]] platform::Liveness::Watch watch() const { return liveness_.watch(); }

  // The request the screen's presses send, one at a time.
  [[nodiscard]] const SingleSubmission& submission() const { return submission_; }

 protected:
  // Whether the screen, showing this state, takes a new attempt: its fields were emptied after a
  // refusal, or its page is shown again with nothing on its way.
  [[nodiscard]] virtual bool readyForAnotherAttempt(const State&) const { return false; }

  void emitState(State state) {
    if (closed_) return;
    if (readyForAnotherAttempt(state)) submission_.reopen();
    if constexpr (emission == Emission::changesOnly) {
      if (emitted_ && state == state_) return;
    }
    emitted_ = true;
    state_ = std::move(state);
    states_.add(state_);
  }

 private:
  State state_;
  bool emitted_ = false;
  bool closed_ = false;
  platform::Broadcast<State> states_;
  platform::Liveness liveness_;

 protected:
  SingleSubmission submission_;
};

}  // namespace rododez::framework
