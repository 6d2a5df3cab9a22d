#pragma once

#include "account/authentication/auth_params.h"
#include "account/authentication/usecase.h"

namespace rododez::account {

// Each use case passes its parameters to one repository operation and gives back its outcome
// unchanged.

class LoginWithPin final : public Usecase<LoginResultEntity, LoginWithPinParams, LoginFailure> {
 public:
  using Usecase::Usecase;
  QCoro::Task<Result> call(LoginWithPinParams params) override;
};

class ActivateWithPinFlowCode final
    : public Usecase<ActivationResultEntity, ActivateWithPinFlowCodeParams, ActivationFailure> {
 public:
  using Usecase::Usecase;
  QCoro::Task<Result> call(ActivateWithPinFlowCodeParams params) override;
};

class ActivateMultiUserWithPinFlowCode final
    : public Usecase<AddUserResultEntity, ActivateMultiUserWithPinFlowCodeParams, AddUserFailure> {
 public:
  using Usecase::Usecase;
  QCoro::Task<Result> call(ActivateMultiUserWithPinFlowCodeParams params) override;
};

class ChangePin final : public Usecase<ChangePinResultEntity, ChangePinParams, ChangePinFailure> {
 public:
  using Usecase::Usecase;
  QCoro::Task<Result> call(ChangePinParams params) override;
};

class RemoveUser final
    : public Usecase<RemoveUserResultEntity, RemoveUserParams, RemoveUserFailure> {
 public:
  using Usecase::Usecase;
  QCoro::Task<Result> call(RemoveUserParams params) override;
};

class Logout final : public Usecase<LogoutResultEntity, LogoutParams, LogoutFailure> {
 public:
  using Usecase::Usecase;
  QCoro::Task<Result> call(LogoutParams params) override;
};

// Registered like the others but used by no screen: the engine offers no operation behind them,
// so their `call` fails with a logic error should it ever be reached.

class ActivateWithActivationCode final
    : public Usecase<ActivationResultEntity, ActivateWithActivationCodeParams, ActivationFailure> {
 public:
  using Usecase::Usecase;
  QCoro::Task<Result> call(ActivateWithActivationCodeParams params) override;
};

class AddUserAndActivateWithActivationCode final
    : public Usecase<AddUserResultEntity, AddUserAndActivateWithActivationCodeParams,
                     AddUserFailure> {
 public:
  using Usecase::Usecase;
  QCoro::Task<Result> call(AddUserAndActivateWithActivationCodeParams params) override;
};

class LoginWithToken final : public Usecase<LoginResultEntity, LoginWithTokenParams, LoginFailure> {
 public:
  using Usecase::Usecase;
  QCoro::Task<Result> call(LoginWithTokenParams params) override;
};

class ActivateWithToken final : public Usecase<bool, ActivateWithTokenParams, ActivationFailure> {
 public:
  using Usecase::Usecase;
  QCoro::Task<Result> call(ActivateWithTokenParams params) override;
};

}  // namespace rododez::account
