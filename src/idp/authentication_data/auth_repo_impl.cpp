/*
 * Carries login, logout and user removal to the engine facade and turns each answer into a value
 * or an EventFailure. Login runs in two steps, handing over the authorisation code and then
 * reading the token's claims, and remembers the resulting user. Logout falls back on that
 * remembered user when the caller names none.
 */
#include "idp/authentication_data/auth_repo_impl.h"

#include "idp/authentication_data/user_model.h"

namespace rododez::idp {

AuthRepoImpl::AuthRepoImpl(std::shared_ptr<bridge::SdkHandlerRepo> repo) : repo_(std::move(repo)) {}

QCoro::Task<domain::UseCaseResult<User>> AuthRepoImpl::login(QString authCode, QString clientId,
                                                             QString tenantId) {
  // Taken before the first suspension, because this object may be destroyed while the engine
  // works. The local copy of repo_ keeps the facade alive for the same span.
  const platform::Liveness::Watch alive = liveness_.watch();
  auto repo = repo_;
  auto setTask = repo->setAuthCode(std::move(authCode), std::move(clientId), std::move(tenantId));
  const auto accepted = co_await setTask;
  if (!accepted) co_return domain::UseCaseResult<User>::fail<EventFailure>(accepted.errorText());
  // The engine answered without an error but refused the code, so the failure carries no message.
  if (!*accepted) co_return domain::UseCaseResult<User>::fail<EventFailure>();
  auto claimsTask = repo->getIamAccessTokenClaims();
  const auto claims = co_await claimsTask;
  if (!claims) co_return domain::UseCaseResult<User>::fail<EventFailure>(claims.errorText());
  User user;
  // fromMap throws on a missing required claim; caught here, it becomes a failure result.
  try {
    user = UserModel::fromMap(*claims);
  } catch (const std::exception& error) {
    co_return domain::UseCaseResult<User>::fail<EventFailure>(QString::fromUtf8(error.what()));
  }
  // Only the member write needs the repository alive; the caller gets the user either way.
  if (alive.alive()) currentUser_ = user;
  co_return user;
}

QCoro::Task<domain::UseCaseResult<bool>> AuthRepoImpl::logout(
    std::optional<bridge::UserIdModel> loggedIn) {
  bridge::UserIdModel user;
  if (loggedIn) {
    user = *loggedIn;
  } else if (currentUser_) {
    user.userId = currentUser_->sub;
    user.tenantId = currentUser_->tenantId;
  }
  auto repo = repo_;
  auto task = repo->clearIamTokenCache(std::move(user));
  const bool cleared = co_await task;
  // A session whose tokens stay in the engine is not logged out: say so rather than succeed.
  if (!cleared)
    co_return domain::UseCaseResult<bool>::fail<EventFailure>(
        QStringLiteral("The identity token cache was not cleared"));
  co_return true;
}

QCoro::Task<domain::UseCaseResult<bool>> AuthRepoImpl::removeUser(QString userId,
                                                                  QString tenantId) {
  auto repo = repo_;
  // The engine takes the tenant first, the reverse of this method's parameters. Both are QString,
  // so a swap would still compile.
  auto task = repo->removeUser(std::move(tenantId), std::move(userId));
  const auto removed = co_await task;
  if (!removed) co_return domain::UseCaseResult<bool>::fail<EventFailure>(removed.errorText());
  // A plain false from the engine is a successful result holding false, not a failure.
  co_return *removed;
}

}  // namespace rododez::idp
