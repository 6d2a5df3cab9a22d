#pragma once

#include "framework/di/service_registry.h"

namespace rododez::account {

// Registers the authentication layer in this order: AuthRepository (lazy singleton over the
// registered engine facade, with the "latestUser" entry key), factories for Logout, RemoveUser
// and ChangePin, then either the token-based use cases (ActivateWithToken, LoginWithToken) or the
// PIN-based ones (ActivateWithActivationCode, AddUserAndActivateWithActivationCode, LoginWithPin,
// ActivateWithPinFlowCode, ActivateMultiUserWithPinFlowCode). Only for the "vokas" back end.
void registerAuthentication(framework::ServiceRegistry& registry, bool useTokenBasedLogin);

// Whether the PIN login use case is registered: the test for showing the login screen.
bool pinLoginRegistered(framework::ServiceRegistry& registry);

}  // namespace rododez::account
