#pragma once

#include "bridge/exception/sdk_event_exception.h"
#include "core_lifecycle_objects.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>

namespace rododez::bridge {

// What the engine needs after a start or restart.
enum class AuthState { activationRequired, loginRequired };

// "AuthState.activationRequired", "AuthState.loginRequired".
QString toString(AuthState state);

// activationRequired for engine state 0, loginRequired for 1, nothing for the others.
std::optional<AuthState> authStateFromSdkState(schema::SdkState state);

// An enrolled user as the screens pass it around.
struct UserIdModel {
  std::optional<QString> userId;
  std::optional<QString> tenantId;

  // {"userId": ..., "tenantId": ...}, absent values as null.
  [[nodiscard]] QJsonObject toJson() const;
  // "UserIdModel(userId: <id>, tenantId: <id>)", absent values as "null".
  [[nodiscard]] QString toString() const;

  friend bool operator==(const UserIdModel&, const UserIdModel&) = default;
};

std::size_t qHash(const UserIdModel& value, std::size_t seed = 0) noexcept;

// The result of an engine start or restart: what the engine needs and its enrolled users, in the
// engine's order (empty, never absent, when it reported none).
struct SdkInitResponseModel {
  AuthState authState = AuthState::activationRequired;
  QList<UserIdModel> users;

  // Fail with a ModelException without message ("Exception") for engine states 2 and 3.
  static std::expected<SdkInitResponseModel, ModelException> fromEvent(
      const events::StartResultEventT& event);
  static std::expected<SdkInitResponseModel, ModelException> fromRestartEvent(
      const events::RestartResultEventT& event);

  friend bool operator==(const SdkInitResponseModel&, const SdkInitResponseModel&) = default;
};

}  // namespace rododez::bridge

template <>
struct std::hash<rododez::bridge::UserIdModel> {
  std::size_t operator()(const rododez::bridge::UserIdModel& value) const noexcept {
    return rododez::bridge::qHash(value);
  }
};
