#pragma once

#include "bridge/api/result.h"
#include "domain/failure.h"

#include <qcoro/qcorotask.h>

#include <concepts>
#include <memory>
#include <utility>

namespace rododez::domain {

// What a use case yields by default: its result or a failure (never null). The project's one
// result template over a shared failure, with the failure's own type at hand: `error()` gives the
// failure itself and `errorRef()` the shared handle.
template <typename T>
class UseCaseResult : public bridge::Result<T, FailureRef> {
  using Base = bridge::Result<T, FailureRef>;

 public:
  using Base::Base;
  UseCaseResult() = default;
  UseCaseResult(Base base) : Base(std::move(base)) {}  // NOLINT: implicit like the base

  static UseCaseResult failure(FailureRef failure) {
    return UseCaseResult(Base::failure(std::move(failure)));
  }
  template <typename F, typename... Args>
  requires std::derived_from<F, Failure>
  static UseCaseResult fail(Args&&... args) {
    return failure(std::make_shared<const F>(std::forward<Args>(args)...));
  }

  // The failure; only valid when there is no value.
  [[nodiscard]] const Failure& error() const { return *Base::error(); }
  [[nodiscard]] const FailureRef& errorRef() const { return Base::error(); }
};

// The parameter type of a use case that takes none.
struct NoParams {
  friend bool operator==(const NoParams&, const NoParams&) = default;
};

// The one base of the use cases of every feature: one asynchronous `call(params)` that gives a
// failure or the result, never raising to its caller. `R` is the result type: a shared failure
// by default; a feature whose failures are plain values names its own.
template <typename Type, typename Params, typename R = UseCaseResult<Type>>
class UseCase {
 public:
  using Result = R;

  virtual ~UseCase() = default;
  virtual QCoro::Task<Result> call(Params params) = 0;

 protected:
  UseCase() = default;
  UseCase(const UseCase&) = default;
  UseCase& operator=(const UseCase&) = default;
};

}  // namespace rododez::domain
