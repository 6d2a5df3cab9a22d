#pragma once

#include "platform/liveness.h"

#include <cstddef>

namespace rododez::framework {

// A state machine that code outside it reaches after a wait (a flow that reports to the root
// view's loading indicator or popups once the engine has answered): the window, and the state
// machine with it, may have gone by then. It answers null from then on, so a check before each
// use is all the caller needs.
template <typename Machine>
class WatchedPtr {
 public:
  WatchedPtr() = default;
  WatchedPtr(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): reads as a pointer
  WatchedPtr(Machine* machine)   // NOLINT(google-explicit-constructor): reads as a pointer
      : machine_(machine) {
    if (machine != nullptr) alive_ = machine->watch();
  }

  [[nodiscard]] Machine* get() const { return alive_ ? machine_ : nullptr; }
  Machine* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  friend bool operator==(const WatchedPtr& pointer, std::nullptr_t) {
    return pointer.get() == nullptr;
  }

 private:
  Machine* machine_ = nullptr;
  platform::Liveness::Watch alive_;
};

}  // namespace rododez::framework
