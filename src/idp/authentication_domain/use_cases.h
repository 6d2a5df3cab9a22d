#pragma once
// The use cases of the identity-provider variant, each one operation over the repository.

#include "idp/authentication_domain/idp_auth_repository.h"
#include "idp/authentication_domain/use_case.h"

#include <memory>

namespace rododez::idp {

struct LoginParams {
  QString authCode;
  QString clientId;
  QString tenantId;
};

// The user whose session ends; absent: the user of the last login of this run.
struct IdpLogoutParams {
  std::optional<bridge::UserIdModel> user;
};

struct IdpRemoveUserParams {
  QString userId;
  QString tenantId;
};

// Registered for completeness; nothing creates or calls them.
struct ClientData {};
struct VyrClientDataParams {};

class Login : public UseCase<User, LoginParams> {
 public:
  explicit Login(std::shared_ptr<IdpAuthRepository> repository)
      : repository_(std::move(repository)) {}
  QCoro::Task<UseCaseResult<User>> call(LoginParams params) override;

 private:
  std::shared_ptr<IdpAuthRepository> repository_;
};

class IdpLogout : public UseCase<bool, IdpLogoutParams> {
 public:
  explicit IdpLogout(std::shared_ptr<IdpAuthRepository> repository)
      : repository_(std::move(repository)) {}
  QCoro::Task<UseCaseResult<bool>> call(IdpLogoutParams params = {}) override;

 private:
  std::shared_ptr<IdpAuthRepository> repository_;
};

class IdpRemoveUser : public UseCase<bool, IdpRemoveUserParams> {
 public:
  explicit IdpRemoveUser(std::shared_ptr<IdpAuthRepository> repository)
      : repository_(std::move(repository)) {}
  QCoro::Task<UseCaseResult<bool>> call(IdpRemoveUserParams params) override;

 private:
  std::shared_ptr<IdpAuthRepository> repository_;
};

class VyrClientData : public UseCase<ClientData, VyrClientDataParams> {
 public:
  explicit VyrClientData(std::shared_ptr<IdpAuthRepository> repository)
      : repository_(std::move(repository)) {}
  // Not part of any flow: answers with an EventFailure.
  QCoro::Task<UseCaseResult<ClientData>> call(VyrClientDataParams params) override;

 private:
  std::shared_ptr<IdpAuthRepository> repository_;
};

}  // namespace rododez::idp
