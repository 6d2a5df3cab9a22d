#pragma once

#include <memory>

namespace rododez::platform {

// Tells a coroutine or a deferred callback whether the object that started it still exists.
// An object that awaits (a state machine, a page, a count-down) holds one Liveness; before
// suspending, the code takes a watch, and after resuming it touches `this` only while the watch
// is still alive. Destroying the owner ends every watch; `renew()` ends the ones handed out so
// far while the owner lives on (a count-down that restarts, a request superseded by a newer one).
class Liveness {
 public:
  class Watch {
   public:
    Watch() = default;
    [[nodiscard]] bool alive() const noexcept { return !token_.expired(); }
    explicit operator bool() const noexcept { return alive(); }

   private:
    friend class Liveness;
    explicit Watch(std::weak_ptr<const char> token) : token_(std::move(token)) {}
    std::weak_ptr<const char> token_;
  };

  Liveness() = default;
  // The watches belong to this very object: a copy or a move would hand them to another one.
  Liveness(const Liveness&) = delete;
  Liveness& operator=(const Liveness&) = delete;

  [[nodiscard]] Watch watch() const { return Watch{token_}; }
  void renew() { token_ = std::make_shared<const char>(); }

 private:
  std::shared_ptr<const char> token_ = std::make_shared<const char>();
};

}  // namespace rododez::platform
