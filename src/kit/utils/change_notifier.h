#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace rododez::kit {

// Removes a listener when it goes out of scope (or on `cancel`); owners keep it as a member.
class ListenerHandle {
 public:
  ListenerHandle() = default;
  explicit ListenerHandle(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  ListenerHandle(ListenerHandle&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  ListenerHandle& operator=(ListenerHandle&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  ListenerHandle(const ListenerHandle&) = delete;
  ListenerHandle& operator=(const ListenerHandle&) = delete;
  ~ListenerHandle() { cancel(); }

  void cancel() {
    if (auto cancel = std::exchange(cancel_, {})) cancel();
  }

 private:
  std::function<void()> cancel_;
};

// Tells its listeners, synchronously and in the order they were added, that something changed.
// A listener stays until its subscription ends; ending it after the notifier is gone is safe.
class ChangeNotifier {
 public:
  using Listener = std::function<void()>;

  ChangeNotifier() = default;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;
  virtual ~ChangeNotifier() = default;

  [[nodiscard]] ListenerHandle addListener(Listener listener) {
    const int id = listeners_->next++;
    listeners_->byId.emplace(id, std::move(listener));
    std::weak_ptr<Listeners> weak = listeners_;
    return ListenerHandle([weak, id] {
      if (auto listeners = weak.lock()) listeners->byId.erase(id);
    });
  }

 protected:
  void notifyListeners() {
    // A listener may add or remove listeners, or end the notifier's owner.
    auto keep = listeners_;
    std::vector<int> ids;
    ids.reserve(keep->byId.size());
    for (const auto& [id, listener] : keep->byId) ids.push_back(id);
    for (const int id : ids) {
      const auto found = keep->byId.find(id);
      if (found == keep->byId.end()) continue;
      auto listener = found->second;
      listener();
    }
  }

 private:
  struct Listeners {
    int next = 0;
    std::map<int, Listener> byId;
  };
  std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();
};

// A value that tells its listeners when it is set to a different value.
template <typename T>
class ValueNotifier : public ChangeNotifier {
 public:
  explicit ValueNotifier(T initial) : value_(std::move(initial)) {}

  [[nodiscard]] const T& value() const { return value_; }
  void setValue(T value) {
    if (value == value_) return;
    value_ = std::move(value);
    notifyListeners();
  }

 private:
  T value_;
};

}  // namespace rododez::kit
