#pragma once

#include "account/authentication/auth_entities.h"
#include "account/authentication/auth_failure.h"
#include "bridge/domain/repo_result.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace rododez::account {

// A use case's outcome: its failure (no usable reply from the engine) or its result.
template <typename T, typename Failure>
using AuthResult = bridge::RepoResult<T, Failure>;

// The engine's account operations for the use cases. Every operation runs on the UI thread and
// may be in flight beside any other; parameters are taken by value since the operations outlive
// the call.
class AuthRepository {
 public:
  virtual ~AuthRepository() = default;

  virtual QCoro::Task<AuthResult<LoginResultEntity, LoginFailure>> loginWithPin(
      QStringList pin, AuthUserIdentifier userIdentifier) = 0;
  virtual QCoro::Task<AuthResult<ActivationResultEntity, ActivationFailure>> activateWithPinFlow(
      QString activationCode, bool flag, QString pin, AuthUserIdentifier userIdentifier) = 0;
  virtual QCoro::Task<AuthResult<AddUserResultEntity, AddUserFailure>> activateMultiUserWithPinFlow(
      QString activationCode, bool flag, QString pin, AuthUserIdentifier userIdentifier) = 0;
  virtual QCoro::Task<AuthResult<ChangePinResultEntity, ChangePinFailure>> changePin(
      QStringList currentPin, QStringList newPin) = 0;
  virtual QCoro::Task<AuthResult<LogoutResultEntity, LogoutFailure>> logout(
      AuthAppVersionConfig appVersionConfig) = 0;
  virtual QCoro::Task<AuthResult<RemoveUserResultEntity, RemoveUserFailure>> removeUser(
      AuthUserIdentifier userIdentifier) = 0;
  // Hands the login transaction number to the engine; true when it was accepted.
  virtual QCoro::Task<bool> sendLoginTransaction(QString transactionId) = 0;
};

}  // namespace rododez::account
