#pragma once

#include "bridge/api/result.h"
#include "idp/authentication_domain/failure.h"

#include <qcoro/qcorotask.h>

#include <concepts>
#include <expected>
#include <memory>
#include <type_traits>
#include <utility>

namespace rododez::idp {

// What a use case yields: its result or a failure (never null). The project's one result template
// over a shared failure, with the failure's own type at hand: `error()` gives the failure itself
// and `errorRef()` the shared handle.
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
