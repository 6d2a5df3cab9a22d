#pragma once

#include "account/authentication/auth_entities.h"
#include "core_lifecycle_objects.h"
#include "core_login_objects.h"

#include <optional>

namespace rododez::account {

// The result entities as read from the engine's replies. Each `fromEvent` gives nothing when the
// reply holds a number outside the status (or engine state) enumeration.

struct LoginResultModel : LoginResultEntity {
  static std::optional<LoginResultModel> fromEvent(const events::LoginResultEventT& event);
};

struct ActivationResultModel : ActivationResultEntity {
  static std::optional<ActivationResultModel> fromEvent(const events::LoginResultEventT& event);
};

struct AddUserResultModel : AddUserResultEntity {
  static std::optional<AddUserResultModel> fromEvent(const events::LoginResultEventT& event);
};

struct ChangePinResultModel : ChangePinResultEntity {
  static std::optional<ChangePinResultModel> fromEvent(const events::ChangePinResultEventT& event);
};

struct RemoveUserResultModel : RemoveUserResultEntity {};

struct LogoutResultModel : LogoutResultEntity {
  // The user list in the reply's order (empty unless the status is ok); the repository orders it.
  static std::optional<LogoutResultModel> fromEvent(const events::RestartResultEventT& event);
};

// The engine's user identifier as the use cases see it (absent texts read as empty).
AuthUserIdentifier toAuthUserIdentifier(const events::UserIdentifierT& identifier);

}  // namespace rododez::account
