#pragma once
// The use cases of the identity-provider variant, each one operation over the repository.

#include "domain/use_case.h"
#include "idp/authentication_domain/idp_auth_repository.h"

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

class Login : public domain::UseCase<User, LoginParams> {
 public:
  explicit Login(std::shared_ptr<IdpAuthRepository> repository)
      : repository_(std::move(repository)) {}
  QCoro::Task<domain::UseCaseResult<User>> call(LoginParams params) override;

 private:
  std::shared_ptr<IdpAuthRepository> repository_;
};

class IdpLogout : public domain::UseCase<bool, IdpLogoutParams> {
 public:
  explicit IdpLogout(std::shared_ptr<IdpAuthRepository> repository)
      : repository_(std::move(repository)) {}
  QCoro::Task<domain::UseCaseResult<bool>> call(IdpLogoutParams params = {}) override;

 private:
  std::shared_ptr<IdpAuthRepository> repository_;
};

class IdpRemoveUser : public domain::UseCase<bool, IdpRemoveUserParams> {
 public:
  explicit IdpRemoveUser(std::shared_ptr<IdpAuthRepository> repository)
      : repository_(std::move(repository)) {}
  QCoro::Task<domain::UseCaseResult<bool>> call(IdpRemoveUserParams params) override;

 private:
  std::shared_ptr<IdpAuthRepository> repository_;
};

class VyrClientData : public domain::UseCase<ClientData, VyrClientDataParams> {
 public:
  explicit VyrClientData(std::shared_ptr<IdpAuthRepository> repository)
      : repository_(std::move(repository)) {}
  // Not part of any flow: answers with an EventFailure.
  QCoro::Task<domain::UseCaseResult<ClientData>> call(VyrClientDataParams params) override;

 private:
  std::shared_ptr<IdpAuthRepository> repository_;
};

}  // namespace rododez::idp
