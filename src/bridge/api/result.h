#pragma once

#include "bridge/exception/sdk_event_exception.h"
#include "events/event_error.h"

#include <QString>

#include <concepts>
#include <expected>
#include <type_traits>
#include <utility>
#include <variant>

namespace rododez::bridge {

// The one result wrapper of the bridge: a std::expected<T, E> behind a thin class, which is what
// a QCoro::Task yields. Awaiting a Task whose value type is a std::expected itself does not
// compile with GCC 12 (the library's unconstrained comparison of expected with any value is
// instantiated against the coroutine handle), so tasks carry this type instead; `expected()`
// gives the plain std::expected. Its two uses have names of their own: `TaskResult<T>` (the
// transport, failing with an EventError) and `RepoResult<T>` (the facade and the use cases,
// failing with a RepoFailure).
template <typename T, typename E>
class Result {
 public:
  using Expected = std::expected<T, E>;

  Result() = default;
  template <typename U>
  requires std::constructible_from<Expected, U&&> &&
      (!std::same_as<std::remove_cvref_t<U>, Result>)Result(U&& value)
      : value_(std::forward<U>(value)) {}  // NOLINT: implicit like expected

  static Result failure(E error) { return Result(std::unexpected(std::move(error))); }

  [[nodiscard]] bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return value_.has_value(); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  [[nodiscard]] const E& error() const { return value_.error(); }
  // The failure's text ("SdkEventException", "Exception" or the message of a facade failure; the
  // description of a transport error).
  [[nodiscard]] QString errorText() const { return textOf(value_.error()); }
  // The failure as an SdkEventException, or null when it is another kind (or there is none).
  [[nodiscard]] const SdkEventException* sdkEventException() const {
    if constexpr (std::same_as<E, RepoFailure>) {
      return value_.has_value() ? nullptr : std::get_if<SdkEventException>(&value_.error());
    } else {
      return nullptr;
    }
  }
  [[nodiscard]] Expected& expected() & { return value_; }
  [[nodiscard]] const Expected& expected() const& { return value_; }
  [[nodiscard]] Expected&& expected() && { return std::move(value_); }

 private:
  static QString textOf(const RepoFailure& failure) { return failureText(failure); }
  static QString textOf(const events::EventError& error) {
    return QString::fromStdString(error.describe());
  }

  Expected value_;
};

}  // namespace rododez::bridge
