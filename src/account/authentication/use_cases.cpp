/*
 * Carries each authentication request from its caller to the shared repository and back. Six of
 * the use cases move their parameters into one repository call, await it and return the outcome,
 * success or failure, without inspecting it. The other four end in `noOperation`, which throws
 * instead of returning a failure value.
 */
#include "account/authentication/use_cases.h"

#include <stdexcept>

namespace rododez::account {
namespace {

// The use case's name opens the message, so the exception tells which one was reached. Being
// thrown inside a coroutine, it is kept in the task and comes out where the caller awaits it.
[[noreturn]] void noOperation(const char* useCase) {
  throw std::logic_error(std::string(useCase) + " has no engine operation");
}

}  // namespace

// The parameters are taken by value and so live in the coroutine itself; a reference could dangle
// across the wait. After the await only locals are used.
QCoro::Task<LoginWithPin::Result> LoginWithPin::call(LoginWithPinParams params) {
  auto task = repository->loginWithPin(std::move(params.pin), std::move(params.userIdentifier));
  auto result = co_await task;
  co_return result;
}

QCoro::Task<ActivateWithPinFlowCode::Result> ActivateWithPinFlowCode::call(
    ActivateWithPinFlowCodeParams params) {
  auto task =
      repository->activateWithPinFlow(std::move(params.activationCode), params.flag,
                                      std::move(params.pin), std::move(params.userIdentifier));
  auto result = co_await task;
  co_return result;
}

QCoro::Task<ActivateMultiUserWithPinFlowCode::Result> ActivateMultiUserWithPinFlowCode::call(
    ActivateMultiUserWithPinFlowCodeParams params) {
  auto task = repository->activateMultiUserWithPinFlow(std::move(params.activationCode),
                                                       params.flag, std::move(params.pin),
                                                       std::move(params.userIdentifier));
  auto result = co_await task;
  co_return result;
}

QCoro::Task<ChangePin::Result> ChangePin::call(ChangePinParams params) {
  auto task = repository->changePin(std::move(params.currentPin), std::move(params.newPin));
  auto result = co_await task;
  co_return result;
}

QCoro::Task<RemoveUser::Result> RemoveUser::call(RemoveUserParams params) {
  auto task = repository->removeUser(std::move(params.userIdentifier));
  auto result = co_await task;
  co_return result;
}

QCoro::Task<Logout::Result> Logout::call(LogoutParams params) {
  auto task = repository->logout(std::move(params.appVersionConfig));
  auto result = co_await task;
  co_return result;
}

QCoro::Task<ActivateWithActivationCode::Result> ActivateWithActivationCode::call(
    ActivateWithActivationCodeParams) {
  noOperation("ActivateWithActivationCode");
  // Not reached, yet needed: `co_return` is what makes this function a coroutine. Without it the
  // exception would leave the call itself rather than the awaited task.
  co_return Result{};
}

QCoro::Task<AddUserAndActivateWithActivationCode::Result>
AddUserAndActivateWithActivationCode::call(AddUserAndActivateWithActivationCodeParams) {
  noOperation("AddUserAndActivateWithActivationCode");
  co_return Result{};
}

QCoro::Task<LoginWithToken::Result> LoginWithToken::call(LoginWithTokenParams) {
  noOperation("LoginWithToken");
  co_return Result{};
}

QCoro::Task<ActivateWithToken::Result> ActivateWithToken::call(ActivateWithTokenParams) {
  noOperation("ActivateWithToken");
  co_return Result{};
}

}  // namespace rododez::account
