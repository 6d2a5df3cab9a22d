#pragma once

#include "bridge/domain/corvex_repo.h"
#include "idp/authentication_domain/idp_auth_repository.h"
#include "platform/liveness.h"

#include <memory>
#include <optional>

namespace rododez::idp {

// The identity-provider repository over the engine facade. It remembers the user of the last
// successful login of this run, whose token cache a logout clears.
class AuthRepoImpl final : public IdpAuthRepository {
 public:
  explicit AuthRepoImpl(std::shared_ptr<bridge::SdkHandlerRepo> repo);

  QCoro::Task<domain::UseCaseResult<User>> login(QString authCode, QString clientId,
                                                 QString tenantId) override;
  QCoro::Task<domain::UseCaseResult<bool>> logout(std::optional<bridge::UserIdModel> user) override;
  QCoro::Task<domain::UseCaseResult<bool>> removeUser(QString userId, QString tenantId) override;

  [[nodiscard]] const std::optional<User>& currentUser() const { return currentUser_; }

 private:
  std::shared_ptr<bridge::SdkHandlerRepo> repo_;
  std::optional<User> currentUser_;
  platform::Liveness liveness_;
};

}  // namespace rododez::idp
