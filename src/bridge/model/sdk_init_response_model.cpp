/*
 * Turns the engine's start and restart results into an SdkInitResponseModel or a ModelException.
 * Both entry points run the same template, which maps the engine state with authStateFromSdkState
 * and copies the enrolled users. Absent ids stay absent along the way and are written as null.
 */
#include "bridge/model/sdk_init_response_model.h"

#include <QHashFunctions>
#include <QJsonValue>

namespace rododez::bridge {
namespace {

std::optional<QString> toText(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return QString::fromStdString(*value);
}

// An absent list and an empty one both give an empty result, so callers need no separate test for
// absence.
QList<UserIdModel> toUsers(const std::optional<std::vector<events::UserIdentifierT>>& list) {
  QList<UserIdModel> users;
  if (!list) return users;
  users.reserve(static_cast<qsizetype>(list->size()));
  for (const events::UserIdentifierT& identifier : *list) {
    users.append(UserIdModel{toText(identifier.userId), toText(identifier.tenantId)});
  }
  return users;
}

// One template serves both event types because it relies only on their sdkState and enrolledUsers
// members; a change here affects start and restart alike.
template <typename Event>
std::expected<SdkInitResponseModel, ModelException> fromResult(const Event& event) {
  const std::optional<AuthState> state = authStateFromSdkState(event.sdkState);
  QList<UserIdModel> users = toUsers(event.enrolledUsers);
  // Without a matching state the whole result fails, and the users already converted are dropped.
  if (!state) return std::unexpected(ModelException());
  return SdkInitResponseModel{*state, std::move(users)};
}

}  // namespace

QString toString(AuthState state) {
  switch (state) {
    case AuthState::activationRequired: return QStringLiteral("AuthState.activationRequired");
    case AuthState::loginRequired: return QStringLiteral("AuthState.loginRequired");
  }
  // Reached only for a value outside the two enumerators; gives a null QString.
  return {};
}

std::optional<AuthState> authStateFromSdkState(schema::SdkState state) {
  switch (state) {
    case schema::SdkState::activationRequired: return AuthState::activationRequired;
    case schema::SdkState::loginRequired: return AuthState::loginRequired;
    default: return std::nullopt;
  }
}

QJsonObject UserIdModel::toJson() const {
  return QJsonObject{{"userId", userId ? QJsonValue(*userId) : QJsonValue(QJsonValue::Null)},
                     {"tenantId", tenantId ? QJsonValue(*tenantId) : QJsonValue(QJsonValue::Null)}};
}

QString UserIdModel::toString() const {
  return QStringLiteral("UserIdModel(userId: ") + userId.value_or(QStringLiteral("null")) +
         ", tenantId: " + tenantId.value_or(QStringLiteral("null")) + ")";
}

// The presence flags keep an absent id apart from an empty one, as operator== does.
std::size_t qHash(const UserIdModel& value, std::size_t seed) noexcept {
  return qHashMulti(seed, QStringLiteral("UserIdModel"), value.userId.value_or(QString()),
                    value.userId.has_value(), value.tenantId.value_or(QString()),
                    value.tenantId.has_value());
}

std::expected<SdkInitResponseModel, ModelException> SdkInitResponseModel::fromEvent(
    const events::StartResultEventT& event) {
  return fromResult(event);
}

std::expected<SdkInitResponseModel, ModelException> SdkInitResponseModel::fromRestartEvent(
    const events::RestartResultEventT& event) {
  return fromResult(event);
}

}  // namespace rododez::bridge
