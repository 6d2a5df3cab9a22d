#pragma once

#include "events/event_error.h"

#include <concepts>
#include <expected>
#include <type_traits>
#include <utility>

namespace rododez::bridge {

// The result of an engine operation as a QCoro::Task yields it: a std::expected<T, EventError>
// behind a thin wrapper. Awaiting a Task whose value type is a std::expected itself does not
// compile with GCC 12 (the library's unconstrained comparison of expected with any value is
// instantiated against the coroutine handle), so tasks carry this type instead; `expected()`
// gives the plain std::expected.
template <typename T>
class TaskResult {
 public:
  using Expected = std::expected<T, events::EventError>;

  TaskResult() = default;
  template <typename U>
    requires std::constructible_from<Expected, U&&> &&
             (!std::same_as<std::remove_cvref_t<U>, TaskResult>)
  TaskResult(U&& value) : value_(std::forward<U>(value)) {}  // NOLINT: implicit like expected

  [[nodiscard]] bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return value_.has_value(); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  [[nodiscard]] const events::EventError& error() const { return value_.error(); }
  [[nodiscard]] Expected& expected() & { return value_; }
  [[nodiscard]] const Expected& expected() const& { return value_; }
  [[nodiscard]] Expected&& expected() && { return std::move(value_); }

 private:
  Expected value_;
};

}  // namespace rododez::bridge
