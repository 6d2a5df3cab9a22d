/*
 * Runs each account operation as a coroutine that asks the engine facade, waits for the reply and
 * maps it. Where the reply carries a status, a model has to be able to name it; otherwise the
 * operation ends in its own failure type. What gets through is copied from the model into its
 * entity, so a refusal with a known status, such as invalidPin, arrives as a result. Logout makes
 * a second engine request to put its users in order.
 */
#include "account/authentication/auth_repository_impl.h"

#include "account/authentication/auth_models.h"

#include <utility>

namespace rododez::account {

AuthRepositoryImpl::AuthRepositoryImpl(std::shared_ptr<bridge::SdkHandlerRepo> corvexRepo,
                                       QString latestUserKey)
    : corvexRepo_(std::move(corvexRepo)), latestUserKey_(std::move(latestUserKey)) {}

QCoro::Task<AuthResult<LoginResultEntity, LoginFailure>> AuthRepositoryImpl::loginWithPin(
    QStringList pin, AuthUserIdentifier userIdentifier) {
  auto task = corvexRepo_->loginWithPinResult(std::move(pin), userIdentifier.tenantId,
                                              userIdentifier.userId);
  const auto result = co_await task;
  if (!result.has_value()) {
    const bridge::SdkEventException* failure = result.sdkEventException();
    // A restart that ended the request is kept apart from other errors, so that the caller can
    // stay quiet about it. The exception pointer may be null, hence the check before it is used.
    if (failure != nullptr && failure->isCancelled()) {
      co_return std::unexpected(LoginFailure::cancelledByRestart());
    }
    co_return std::unexpected(LoginFailure());
  }
  const std::shared_ptr<const events::LoginResultEventT>& reply = *result;
  // A result can still hold a null pointer, which has to be caught before fromEvent gets the
  // dereferenced reply.
  if (!reply) co_return std::unexpected(LoginFailure());
  // A status the use cases cannot name is no usable reply either.
  auto model = LoginResultModel::fromEvent(*reply);
  if (!model) co_return std::unexpected(LoginFailure());
  // Copying only the base part loses nothing, since the models add no members to their entities.
  co_return LoginResultEntity(*model);
}

QCoro::Task<AuthResult<ActivationResultEntity, ActivationFailure>>
AuthRepositoryImpl::activateWithPinFlow(QString activationCode, bool flag, QString pin,
                                        AuthUserIdentifier userIdentifier) {
  auto task = corvexRepo_->activateWithPinFlow(std::move(activationCode), flag, std::move(pin),
                                               userIdentifier.tenantId, userIdentifier.userId);
  const auto reply = co_await task;
  // Two levels are checked, the facade's result and then the pointer inside it. Either gap gives a
  // plain ActivationFailure whose cancelled() is false.
  if (!reply || !*reply) co_return std::unexpected(ActivationFailure());
  auto model = ActivationResultModel::fromEvent(**reply);
  if (!model) co_return std::unexpected(ActivationFailure());
  co_return ActivationResultEntity(*model);
}

QCoro::Task<AuthResult<AddUserResultEntity, AddUserFailure>>
AuthRepositoryImpl::activateMultiUserWithPinFlow(QString activationCode, bool flag, QString pin,
                                                 AuthUserIdentifier userIdentifier) {
  auto task =
      corvexRepo_->activateMultiUserWithPinFlow(std::move(activationCode), flag, std::move(pin),
                                                userIdentifier.tenantId, userIdentifier.userId);
  const auto reply = co_await task;
  if (!reply || !*reply) co_return std::unexpected(AddUserFailure());
  auto model = AddUserResultModel::fromEvent(**reply);
  if (!model) co_return std::unexpected(AddUserFailure());
  co_return AddUserResultEntity(*model);
}

QCoro::Task<AuthResult<ChangePinResultEntity, ChangePinFailure>> AuthRepositoryImpl::changePin(
    QStringList currentPin, QStringList newPin) {
  auto task = corvexRepo_->changePinResult(std::move(currentPin), std::move(newPin));
  const auto result = co_await task;
  if (!result.has_value()) {
    const bridge::SdkEventException* failure = result.sdkEventException();
    if (failure != nullptr && failure->isCancelled()) {
      co_return std::unexpected(ChangePinFailure::cancelledByRestart());
    }
    co_return std::unexpected(ChangePinFailure());
  }
  const std::shared_ptr<const events::ChangePinResultEventT>& reply = *result;
  if (!reply) co_return std::unexpected(ChangePinFailure());
  // A PIN change the engine refuses with a known status still passes here as a result, with the
  // retryCounter from the reply.
  auto model = ChangePinResultModel::fromEvent(*reply);
  if (!model) co_return std::unexpected(ChangePinFailure());
  co_return ChangePinResultEntity(*model);
}

QCoro::Task<AuthResult<LogoutResultEntity, LogoutFailure>> AuthRepositoryImpl::logout(
    AuthAppVersionConfig config) {
  // The second request needs these after the first wait, when the caller may have let this
  // repository go.
  const std::shared_ptr<bridge::SdkHandlerRepo> repo = corvexRepo_;
  const QString latestUserKey = latestUserKey_;
  auto task = repo->logout(config.appName, config.locale, config.majorVersion, config.minorVersion,
                           config.buildNumber);
  const auto reply = co_await task;
  if (!reply) co_return std::unexpected(LogoutFailure());
  // Read before the second request, so a reply with an unknown status or engine state fails
  // without asking for the entry.
  auto model = LogoutResultModel::fromEvent(*reply);
  if (!model) co_return std::unexpected(LogoutFailure());
  // The entry is read also for an empty list, as every logout asks the engine the same way.
  auto entryTask = repo->getDataEntry(latestUserKey);
  const auto entry = co_await entryTask;
  // The caller learns of an unreadable entry as a failed logout rather than an escaped error.
  if (!entry) co_return std::unexpected(LogoutFailure());
  // The entry holds an optional text. A missing one becomes an empty id, for which mostRecentFirst
  // leaves the order alone. That function is static, so this step does not touch the repository
  // object either.
  model->userList = mostRecentFirst(std::move(model->userList), entry->value_or(QString()));
  co_return LogoutResultEntity(*model);
}

QCoro::Task<AuthResult<RemoveUserResultEntity, RemoveUserFailure>> AuthRepositoryImpl::removeUser(
    AuthUserIdentifier userIdentifier) {
  auto task = corvexRepo_->removeUser(userIdentifier.tenantId, userIdentifier.userId);
  const auto removed = co_await task;
  // Cancellation has to be tested before the general check below, which would otherwise turn it
  // into an ordinary failure.
  if (const bridge::SdkEventException* failure = removed.sdkEventException();
      failure != nullptr && failure->isCancelled()) {
    co_return std::unexpected(RemoveUserFailure::cancelledByRestart());
  }
  // An engine error is a removal that did not happen, reported like a refusal.
  if (!removed || !*removed) co_return std::unexpected(RemoveUserFailure());
  // The engine's answer here is only yes or no, so the entity keeps its default status ok.
  co_return RemoveUserResultEntity(RemoveUserResultModel{});
}

// Unlike the other operations this one has no failure type, and the caller gets the facade's bool
// as it is.
QCoro::Task<bool> AuthRepositoryImpl::sendLoginTransaction(QString transactionId) {
  auto task = corvexRepo_->sendLoginTransaction(std::move(transactionId));
  const bool accepted = co_await task;
  co_return accepted;
}

QList<AuthUserIdentifier> AuthRepositoryImpl::mostRecentFirst(QList<AuthUserIdentifier> users,
                                                              const QString& latestUserId) {
  if (latestUserId.isEmpty()) return users;
  qsizetype first = -1;
  for (qsizetype i = 0; i < users.size(); ++i) {
    if (users[i].userId == latestUserId) {
      first = i;
      break;
    }
  }
  if (first < 0) return users;
  // With user ids a, b, c and latest id b, first is 1. The new list starts with b, then the loop
  // appends a and c in their old order.
  QList<AuthUserIdentifier> ordered{users[first]};
  for (const auto& user : users) {
    if (user.userId != latestUserId) ordered.append(user);
  }
  return ordered;
}

}  // namespace rododez::account
