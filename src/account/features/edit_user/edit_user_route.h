#pragma once

#include "shell/route/routes.h"

#include <QPointer>

#include <utility>

namespace rododez::account {

class LoginBloc;

// The user list's editing route: the login screen's state machine, whose list it edits. Held
// weakly: the login page may be gone.
struct EditUserRouteArgs {
  QPointer<LoginBloc> loginBloc;
};
struct EditUserRoute : framework::PageRouteInfo {
  using Args = EditUserRouteArgs;
  static constexpr char kName[] = "EditUserRoute";
  explicit EditUserRoute(Args a) : PageRouteInfo{QString::fromLatin1(kName), std::move(a)} {}
};

}  // namespace rododez::account
