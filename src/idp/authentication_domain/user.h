#pragma once

#include <QString>

namespace rododez::idp {

// The logged-in identity-provider user.
struct User {
  QString sub;  // the user id
  QString tenantId;
  QString givenName;
  QString familyName;
  QString email;

  friend bool operator==(const User&, const User&) = default;
};

}  // namespace rododez::idp
