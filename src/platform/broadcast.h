#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace rododez::platform {

// Ends a subscription when it goes out of scope (or on `cancel`). Owners keep it as a member, so
// a closed state machine or page leaves no handler behind.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto cancel = std::exchange(cancel_, {})) cancel();
  }
  [[nodiscard]] bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

// A broadcast stream. Values are delivered on the event loop after the code that added them has
// returned (so a value added while an engine event is being dispatched reaches its subscribers
// once that dispatch is over, and before the next port message), in the order they were added,
// to every subscription present at delivery. A value added while nobody listens is lost.
template <typename T>
class Broadcast {
 public:
  using Handler = std::function<void(const T&)>;

  Broadcast() : state_(std::make_shared<State>()) {}
  Broadcast(const Broadcast&) = delete;
  Broadcast& operator=(const Broadcast&) = delete;

  void add(T value) {
    std::weak_ptr<State> weak = state_;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, value = std::move(value)] {
          if (auto state = weak.lock()) state->deliver(value);
        },
        Qt::QueuedConnection);
  }

  [[nodiscard]] Subscription listen(Handler handler) {
    auto entry = std::make_shared<Entry>(Entry{std::move(handler), true});
    state_->entries.push_back(entry);
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, entry] {
      entry->active = false;
      if (auto state = weak.lock()) std::erase(state->entries, entry);
    });
  }

  [[nodiscard]] bool hasListeners() const { return !state_->entries.empty(); }

 private:
  struct Entry {
    Handler handler;
    bool active;
  };
  struct State {
    std::vector<std::shared_ptr<Entry>> entries;
    void deliver(const T& value) {
      const auto snapshot = entries;  // handlers may subscribe or cancel while we deliver
      for (const auto& entry : snapshot) {
        if (entry->active) entry->handler(value);
      }
    }
  };
  std::shared_ptr<State> state_;
};

}  // namespace rododez::platform
