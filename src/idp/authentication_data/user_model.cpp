/*
 * Builds a User from token claims, throwing ClaimError at the first required claim that is absent.
 */
#include "idp/authentication_data/user_model.h"

namespace rododez::idp {

namespace {

// An empty optional means the name is absent; a claim present with an empty value is returned as
// it is.
std::optional<QString> claim(const bridge::IamTokenClaims& claims, const char* name) {
  for (const auto& [key, value] : claims) {
    if (key == QLatin1String(name)) return value;
  }
  return std::nullopt;
}

// Checks presence only, so an empty "email" passes.
QString required(const bridge::IamTokenClaims& claims, const char* name) {
  const auto value = claim(claims, name);
  if (!value) throw ClaimError(std::string("the claim \"") + name + "\" is missing");
  return *value;
}

}  // namespace

User UserModel::fromMap(const bridge::IamTokenClaims& claims) {
  User user;
  user.sub = required(claims, "sub");
  user.tenantId = required(claims, "tenantId");
  user.givenName = claim(claims, "given_name").value_or(QString());
  user.familyName = claim(claims, "family_name").value_or(QString());
  user.email = required(claims, "email");
  return user;
}

}  // namespace rododez::idp
