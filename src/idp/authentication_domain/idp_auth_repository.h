#pragma once

#include "bridge/model/sdk_init_response_model.h"
#include "domain/use_case.h"
#include "idp/authentication_domain/failure.h"
#include "idp/authentication_domain/user.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace rododez::idp {

// The engine operations of the identity-provider variant. No operation raises: each answers
// with its result or an EventFailure.
class IdpAuthRepository {
 public:
  virtual ~IdpAuthRepository() = default;
  virtual QCoro::Task<domain::UseCaseResult<User>> login(QString authCode, QString clientId,
                                                         QString tenantId) = 0;
  // Clears the engine's identity token cache of `user` (the logged-in user), or of the user of the
  // last login of this run when none is given. A cache that was not cleared is a failure.
  virtual QCoro::Task<domain::UseCaseResult<bool>> logout(
      std::optional<bridge::UserIdModel> user) = 0;
  virtual QCoro::Task<domain::UseCaseResult<bool>> removeUser(QString userId, QString tenantId) = 0;
};

}  // namespace rododez::idp
