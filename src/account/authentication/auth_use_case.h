#pragma once

#include "account/authentication/auth_repository.h"
#include "domain/use_case.h"

#include <memory>
#include <utility>

namespace rododez::account {

// The authentication use cases on the one use-case base: each gives the failure or the result of
// one repository operation, its failures plain values of the operation's own kind. A use case is
// made afresh at every lookup and holds the one repository.
template <typename Type, typename Params, typename Failure>
class AuthUseCase : public domain::UseCase<Type, Params, AuthResult<Type, Failure>> {
 public:
  explicit AuthUseCase(std::shared_ptr<AuthRepository> authRepository)
      : repository(std::move(authRepository)) {}
  AuthUseCase(const AuthUseCase&) = delete;
  AuthUseCase& operator=(const AuthUseCase&) = delete;

  std::shared_ptr<AuthRepository> repository;
};

}  // namespace rododez::account
