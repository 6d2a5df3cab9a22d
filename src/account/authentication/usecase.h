#pragma once

#include "account/authentication/auth_repository.h"

#include <memory>
#include <utility>

namespace rododez::account {

// Base of the authentication use cases: one asynchronous `call` that gives the failure or the
// result of one repository operation. A use case is made afresh at every lookup and holds the
// one repository.
template <typename Type, typename Params, typename Failure>
class Usecase {
 public:
  using Result = AuthResult<Type, Failure>;

  explicit Usecase(std::shared_ptr<AuthRepository> authRepository)
      : repository(std::move(authRepository)) {}
  virtual ~Usecase() = default;
  Usecase(const Usecase&) = delete;
  Usecase& operator=(const Usecase&) = delete;

  virtual QCoro::Task<Result> call(Params params) = 0;

  std::shared_ptr<AuthRepository> repository;
};

}  // namespace rododez::account
