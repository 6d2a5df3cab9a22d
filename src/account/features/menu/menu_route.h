/*
 * Pairs the help menu's route name with its arguments: the default constructor passes an empty
 * initialiser in their place, the other moves the given struct into the route.
 */
#pragma once

#include "shell/route/routes.h"

#include <QPointer>

#include <utility>

namespace rododez::account {

class LoginBloc;

// The help menu's route; the page reads `isUserLoggedIn` only.
struct MenuRouteArgs {
  bool isUserLoggedIn = false;
  QPointer<LoginBloc> loginBloc;
  bool isLoginFlow = false;
};
struct MenuRoute : framework::PageRouteInfo {
  using Args = MenuRouteArgs;
  static constexpr char kName[] = "MenuRoute";
  MenuRoute() : PageRouteInfo{QString::fromLatin1(kName), {}} {}
  explicit MenuRoute(Args a) : PageRouteInfo{QString::fromLatin1(kName), std::move(a)} {}
};

}  // namespace rododez::account
