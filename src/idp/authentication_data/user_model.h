#pragma once

#include "bridge/domain/corvex_repo.h"
#include "idp/authentication_domain/user.h"

#include <stdexcept>

namespace rododez::idp {

// A required claim is missing.
class ClaimError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The logged-in user read from the claims of the engine's identity access token: "sub",
// "tenantId" and "email" are required; "given_name" and "family_name" default to "".
struct UserModel {
  static User fromMap(const bridge::IamTokenClaims& claims);
};

}  // namespace rododez::idp
