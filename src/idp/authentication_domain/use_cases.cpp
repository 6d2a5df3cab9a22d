/*
 * Forwards each use case's parameters to the matching repository operation and returns its result
 * unchanged, failures included.
 */
#include "idp/authentication_domain/use_cases.h"

namespace rododez::idp {

QCoro::Task<domain::UseCaseResult<User>> Login::call(LoginParams params) {
  // The copy in the coroutine frame keeps the repository alive until the awaited task ends, even
  // if this use case is destroyed meanwhile.
  auto repository = repository_;
  auto task = repository->login(std::move(params.authCode), std::move(params.clientId),
                                std::move(params.tenantId));
  auto result = co_await task;
  co_return result;
}

QCoro::Task<domain::UseCaseResult<bool>> IdpLogout::call(IdpLogoutParams params) {
  auto repository = repository_;
  auto task = repository->logout(std::move(params.user));
  auto result = co_await task;
  co_return result;
}

QCoro::Task<domain::UseCaseResult<bool>> IdpRemoveUser::call(IdpRemoveUserParams params) {
  auto repository = repository_;
  auto task = repository->removeUser(std::move(params.userId), std::move(params.tenantId));
  auto result = co_await task;
  co_return result;
}

QCoro::Task<domain::UseCaseResult<ClientData>> VyrClientData::call(VyrClientDataParams) {
  // Answers without awaiting anything or touching the repository.
  co_return domain::UseCaseResult<ClientData>::fail<EventFailure>(
      QStringLiteral("VyrClientData is not supported"));
}

}  // namespace rododez::idp
