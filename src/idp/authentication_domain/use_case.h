#pragma once

#include "idp/authentication_domain/failure.h"

#include <qcoro/qcorotask.h>

#include <concepts>
#include <expected>
#include <memory>
#include <type_traits>
#include <utility>

namespace rododez::idp {

// What a use case yields: its result or a failure (never null). A thin wrapper over
// std::expected<T, FailureRef> with the members of the bridge's result wrappers, because GCC 12
// cannot await a task whose value is a std::expected itself.
template <typename T>
class UseCaseResult {
 public:
  using Expected = std::expected<T, FailureRef>;

  UseCaseResult() = default;
  template <typename U>
    requires std::constructible_from<T, U&&> &&
             (!std::same_as<std::remove_cvref_t<U>, UseCaseResult>)
  UseCaseResult(U&& value) : value_(std::in_place, std::forward<U>(value)) {}  // NOLINT

  static UseCaseResult failure(FailureRef failure) {
    UseCaseResult result;
    result.value_ = std::unexpected(std::move(failure));
    return result;
  }
  template <typename F, typename... Args>
    requires std::derived_from<F, Failure>
  static UseCaseResult fail(Args&&... args) {
    return failure(std::make_shared<const F>(std::forward<Args>(args)...));
  }

  [[nodiscard]] bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return value_.has_value(); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // The failure; only valid when there is no value.
  [[nodiscard]] const Failure& error() const { return *value_.error(); }
  [[nodiscard]] const FailureRef& errorRef() const { return value_.error(); }
  [[nodiscard]] Expected& expected() & { return value_; }
  [[nodiscard]] const Expected& expected() const& { return value_; }

 private:
  Expected value_;
};

// The parameter type of a use case that takes none.
struct NoParams {
  friend bool operator==(const NoParams&, const NoParams&) = default;
};

// The base of the identity-provider and onboarding use cases: one asynchronous `call(params)`
// that gives a failure or the result. Use cases never raise to their callers.
template <typename Type, typename Params>
class UseCase {
 public:
  using Result = UseCaseResult<Type>;

  virtual ~UseCase() = default;
  virtual QCoro::Task<UseCaseResult<Type>> call(Params params) = 0;

 protected:
  UseCase() = default;
  UseCase(const UseCase&) = default;
  UseCase& operator=(const UseCase&) = default;
};

}  // namespace rododez::idp
