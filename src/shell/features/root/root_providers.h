#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace rododez::shell {

// Values the root view makes available to every page, each created by its factory at its first
// lookup and kept for the whole run. Modules built on the shell hand the factories in at
// start-up, so the shell provides their state machines without knowing their types.
class RootProviders {
 public:
  RootProviders() = default;
  RootProviders(const RootProviders&) = delete;
  RootProviders& operator=(const RootProviders&) = delete;

  // Provides T from now on; a second factory for the same type replaces the first as long as
  // nobody has looked T up yet.
  template <typename T>
  void provide(std::function<std::shared_ptr<T>()> create) {
    Entry& entry = entries_[std::type_index(typeid(T))];
    if (entry.value) return;
    entry.create = [create = std::move(create)]() -> std::shared_ptr<void> { return create(); };
  }

  // The one instance of T, created now when this is its first lookup; null when nothing provides T.
  template <typename T>
  [[nodiscard]] std::shared_ptr<T> read() {
    auto found = entries_.find(std::type_index(typeid(T)));
    if (found == entries_.end()) return nullptr;
    Entry& entry = found->second;
    if (!entry.value && entry.create) entry.value = entry.create();
    return std::static_pointer_cast<T>(entry.value);
  }

  // Whether T has been looked up (and so created) already.
  template <typename T>
  [[nodiscard]] bool isCreated() const {
    auto found = entries_.find(std::type_index(typeid(T)));
    return found != entries_.end() && found->second.value != nullptr;
  }

  // Drops every created value (the root view does so before its own state machines close).
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    std::function<std::shared_ptr<void>()> create;
    std::shared_ptr<void> value;
  };
  std::unordered_map<std::type_index, Entry> entries_;
};

}  // namespace rododez::shell
