#pragma once

#include "account/authentication/auth_types.h"

#include <QList>
#include <QString>

#include <optional>

namespace rododez::account {

// The results of the authentication use cases. The repository builds them through the models
// (auth_models.h), which read the engine's replies and add no members.

struct LoginResultEntity {
  AuthStatusType status = AuthStatusType::ok;
  std::optional<QString> resultText;
  std::optional<AuthUserIdentifier> userIdentifier;
  int retryCounter = 0;  // attempts left
  int retryDelay = 0;    // seconds of a temporary lock

  friend bool operator==(const LoginResultEntity&, const LoginResultEntity&) = default;
};

struct ActivationResultEntity {
  AuthStatusType status = AuthStatusType::ok;
  friend bool operator==(const ActivationResultEntity&, const ActivationResultEntity&) = default;
};

struct AddUserResultEntity {
  AuthStatusType status = AuthStatusType::ok;
  friend bool operator==(const AddUserResultEntity&, const AddUserResultEntity&) = default;
};

struct ChangePinResultEntity {
  AuthStatusType status = AuthStatusType::ok;
  int retryCounter = 0;
  friend bool operator==(const ChangePinResultEntity&, const ChangePinResultEntity&) = default;
};

struct RemoveUserResultEntity {
  AuthStatusType status = AuthStatusType::ok;  // always ok: a refused removal is a failure
  friend bool operator==(const RemoveUserResultEntity&, const RemoveUserResultEntity&) = default;
};

struct LogoutResultEntity {
  AuthSdkState sdkState = AuthSdkState::activationRequired;
  QList<AuthUserIdentifier> userList;  // most recent user first
  AuthStatusType status = AuthStatusType::ok;
  friend bool operator==(const LogoutResultEntity&, const LogoutResultEntity&) = default;
};

}  // namespace rododez::account
