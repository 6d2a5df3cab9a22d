#pragma once

#include "bridge/exception/sdk_event_exception.h"

#include <concepts>
#include <expected>
#include <type_traits>
#include <utility>

namespace rododez::bridge {

// The result of a facade operation that can fail, as a QCoro::Task yields it: a
// std::expected<T, RepoFailure> behind a thin wrapper (GCC 12 cannot await a task whose value is
// a std::expected itself). `expected()` gives the plain std::expected. The layers above the facade
// (the account use cases) carry their own failure types in the same wrapper.
template <typename T, typename Failure = RepoFailure>
class RepoResult {
 public:
  using Expected = std::expected<T, Failure>;

  RepoResult() = default;
  template <typename U>
    requires std::constructible_from<Expected, U&&> &&
             (!std::same_as<std::remove_cvref_t<U>, RepoResult>)
  RepoResult(U&& value) : value_(std::forward<U>(value)) {}  // NOLINT: implicit like expected

  static RepoResult failure(Failure failure) {
    return RepoResult(std::unexpected(std::move(failure)));
  }

  [[nodiscard]] bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return value_.has_value(); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  [[nodiscard]] const Failure& error() const { return value_.error(); }
  // The failure's text form ("SdkEventException", "Exception" or the message).
  [[nodiscard]] QString errorText() const
    requires std::same_as<Failure, RepoFailure>
  {
    return failureText(value_.error());
  }
  // The failure as an SdkEventException, or null when it is another kind (or there is none).
  [[nodiscard]] const SdkEventException* sdkEventException() const
    requires std::same_as<Failure, RepoFailure>
  {
    return value_.has_value() ? nullptr : std::get_if<SdkEventException>(&value_.error());
  }
  [[nodiscard]] Expected& expected() & { return value_; }
  [[nodiscard]] const Expected& expected() const& { return value_; }
  [[nodiscard]] Expected&& expected() && { return std::move(value_); }

 private:
  Expected value_;
};

}  // namespace rododez::bridge
