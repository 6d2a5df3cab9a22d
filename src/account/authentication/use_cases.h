/*
 * Ties each authentication action to its result, parameter and failure types through
 * `AuthUseCase`, so that callers handle them all in the same way: build one, pass the parameters
 * to `call` and await a `Result`. The classes add no state of their own and take over the base's
 * constructors. What tells them apart is the type triple and the one override.
 */
#pragma once

#include "account/authentication/auth_params.h"
#include "account/authentication/auth_use_case.h"

namespace rododez::account {

// Each use case passes its parameters to one repository operation and gives back its outcome
// unchanged.

class LoginWithPin final : public AuthUseCase<LoginResultEntity, LoginWithPinParams, LoginFailure> {
 public:
  using AuthUseCase::AuthUseCase;
  QCoro::Task<Result> call(LoginWithPinParams params) override;
};

class ActivateWithPinFlowCode final
    : public AuthUseCase<ActivationResultEntity, ActivateWithPinFlowCodeParams, ActivationFailure> {
 public:
  using AuthUseCase::AuthUseCase;
  QCoro::Task<Result> call(ActivateWithPinFlowCodeParams params) override;
};

// Reports with the add-user types, not the activation ones, although its parameters match those of
// `ActivateWithPinFlowCode`; a caller serving both flows has two failure types to handle.
class ActivateMultiUserWithPinFlowCode final
    : public AuthUseCase<AddUserResultEntity, ActivateMultiUserWithPinFlowCodeParams,
                         AddUserFailure> {
 public:
  using AuthUseCase::AuthUseCase;
  QCoro::Task<Result> call(ActivateMultiUserWithPinFlowCodeParams params) override;
};

class ChangePin final
    : public AuthUseCase<ChangePinResultEntity, ChangePinParams, ChangePinFailure> {
 public:
  using AuthUseCase::AuthUseCase;
  QCoro::Task<Result> call(ChangePinParams params) override;
};

class RemoveUser final
    : public AuthUseCase<RemoveUserResultEntity, RemoveUserParams, RemoveUserFailure> {
 public:
  using AuthUseCase::AuthUseCase;
  QCoro::Task<Result> call(RemoveUserParams params) override;
};

class Logout final : public AuthUseCase<LogoutResultEntity, LogoutParams, LogoutFailure> {
 public:
  using AuthUseCase::AuthUseCase;
  QCoro::Task<Result> call(LogoutParams params) override;
};

// Registered like the others but used by no screen: the engine offers no operation behind them,
// so their `call` fails with a logic error should it ever be reached.

class ActivateWithActivationCode final
    : public AuthUseCase<ActivationResultEntity, ActivateWithActivationCodeParams,
                         ActivationFailure> {
 public:
  using AuthUseCase::AuthUseCase;
  QCoro::Task<Result> call(ActivateWithActivationCodeParams params) override;
};

// Shares its result and failure types with `ActivateMultiUserWithPinFlowCode`; only the parameters
// differ.
class AddUserAndActivateWithActivationCode final
    : public AuthUseCase<AddUserResultEntity, AddUserAndActivateWithActivationCodeParams,
                         AddUserFailure> {
 public:
  using AuthUseCase::AuthUseCase;
  QCoro::Task<Result> call(AddUserAndActivateWithActivationCodeParams params) override;
};

// Result and failure types are those of `LoginWithPin`, so code that handles a login's outcome
// fits both.
class LoginWithToken final
    : public AuthUseCase<LoginResultEntity, LoginWithTokenParams, LoginFailure> {
 public:
  using AuthUseCase::AuthUseCase;
  QCoro::Task<Result> call(LoginWithTokenParams params) override;
};

// Success is a plain `bool` here, unlike the other activations, which give an
// `ActivationResultEntity`; the failure type is the same.
class ActivateWithToken final
    : public AuthUseCase<bool, ActivateWithTokenParams, ActivationFailure> {
 public:
  using AuthUseCase::AuthUseCase;
  QCoro::Task<Result> call(ActivateWithTokenParams params) override;
};

}  // namespace rododez::account
