#pragma once

#include "account/authentication/auth_repository.h"
#include "bridge/domain/corvex_repo.h"

#include <memory>

namespace rododez::account {

// The account operations over the engine facade: replies become result entities, statuses
// become AuthStatusType, and user lists put the most recently used user first. It keeps nothing
// but the facade and the key of the most-recent-user entry.
class AuthRepositoryImpl final : public AuthRepository {
 public:
  AuthRepositoryImpl(std::shared_ptr<bridge::SdkHandlerRepo> corvexRepo, QString latestUserKey);

  QCoro::Task<AuthResult<LoginResultEntity, LoginFailure>> loginWithPin(
      QStringList pin, AuthUserIdentifier userIdentifier) override;
  QCoro::Task<AuthResult<ActivationResultEntity, ActivationFailure>> activateWithPinFlow(
      QString activationCode, bool flag, QString pin, AuthUserIdentifier userIdentifier) override;
  QCoro::Task<AuthResult<AddUserResultEntity, AddUserFailure>> activateMultiUserWithPinFlow(
      QString activationCode, bool flag, QString pin, AuthUserIdentifier userIdentifier) override;
  QCoro::Task<AuthResult<ChangePinResultEntity, ChangePinFailure>> changePin(
      QStringList currentPin, QStringList newPin) override;
  QCoro::Task<AuthResult<LogoutResultEntity, LogoutFailure>> logout(
      AuthAppVersionConfig appVersionConfig) override;
  QCoro::Task<AuthResult<RemoveUserResultEntity, RemoveUserFailure>> removeUser(
      AuthUserIdentifier userIdentifier) override;
  QCoro::Task<bool> sendLoginTransaction(QString transactionId) override;

  [[nodiscard]] const QString& latestUserKey() const { return latestUserKey_; }

  // The list with the first user named by `latestUserId` moved to the front; unchanged when the
  // id is empty or names nobody. Only user ids are compared.
  static QList<AuthUserIdentifier> mostRecentFirst(QList<AuthUserIdentifier> users,
                                                   const QString& latestUserId);

 private:
  std::shared_ptr<bridge::SdkHandlerRepo> corvexRepo_;
  QString latestUserKey_;
};

}  // namespace rododez::account
