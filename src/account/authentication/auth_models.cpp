/*
 * Turns the engine's reply objects into the result models that AuthRepositoryImpl passes on as
 * entities. Each reading checks the raw enumeration numbers before it fills a model, so a status
 * without a name here yields no half-filled result. The login, activation and add-user readings
 * take the same reply type, but only the login reading keeps the text, the user and the retry
 * values.
 */
#include "account/authentication/auth_models.h"

namespace rododez::account {
namespace {

QString text(const std::optional<std::string>& value) {
  return value ? QString::fromStdString(*value) : QString();
}

// Widens an engine enumeration to a plain number, so that the range check sees the raw value
// before it becomes one of our enumerations.
template <typename Enum>
long long number(Enum value) {
  return static_cast<long long>(value);
}

}  // namespace

AuthUserIdentifier toAuthUserIdentifier(const events::UserIdentifierT& identifier) {
  return AuthUserIdentifier{text(identifier.tenantId), text(identifier.userId)};
}

std::optional<LoginResultModel> LoginResultModel::fromEvent(
    const events::LoginResultEventT& event) {
  const auto status = authStatusFromNumber(number(event.status));
  if (!status) return std::nullopt;
  LoginResultModel model;
  model.status = *status;
  // An absent text leaves resultText without a value, while a present but empty one gives an empty
  // QString, so callers can tell them apart.
  if (event.text) model.resultText = QString::fromStdString(*event.text);
  if (event.user) model.userIdentifier = toAuthUserIdentifier(*event.user);
  model.retryCounter = event.retryCounter;
  model.retryDelay = event.retryDelay;
  return model;
}

std::optional<ActivationResultModel> ActivationResultModel::fromEvent(
    const events::LoginResultEventT& event) {
  const auto status = authStatusFromNumber(number(event.status));
  if (!status) return std::nullopt;
  ActivationResultModel model;
  model.status = *status;
  return model;
}

std::optional<AddUserResultModel> AddUserResultModel::fromEvent(
    const events::LoginResultEventT& event) {
  const auto status = authStatusFromNumber(number(event.status));
  if (!status) return std::nullopt;
  AddUserResultModel model;
  model.status = *status;
  return model;
}

std::optional<ChangePinResultModel> ChangePinResultModel::fromEvent(
    const events::ChangePinResultEventT& event) {
  const auto status = authStatusFromNumber(number(event.status));
  if (!status) return std::nullopt;
  ChangePinResultModel model;
  model.status = *status;
  model.retryCounter = event.retryCounter;
  return model;
}

std::optional<LogoutResultModel> LogoutResultModel::fromEvent(
    const events::RestartResultEventT& event) {
  const auto status = authStatusFromNumber(number(event.status));
  const auto state = authSdkStateFromNumber(number(event.sdkState));
  if (!status || !state) return std::nullopt;
  LogoutResultModel model;
  model.status = *status;
  model.sdkState = *state;
  // With any status but ok, for example updateAvailable (1), the list stays empty even if the
  // reply names users.
  if (*status == AuthStatusType::ok && event.enrolledUsers) {
    for (const auto& user : *event.enrolledUsers) model.userList.append(toAuthUserIdentifier(user));
  }
  return model;
}

}  // namespace rododez::account
