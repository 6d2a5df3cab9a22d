#pragma once

#include "shell/route/routes.h"

#include <QPointer>

#include <utility>

namespace rododez::account {

class LoginBloc;

// The factory reset's route: the login screen's state machine, whose user list is reset. Held
// weakly: the login page may be gone.
struct FactoryResetRouteArgs {
  QPointer<LoginBloc> loginBloc;
};
struct FactoryResetRoute : framework::PageRouteInfo {
  using Args = FactoryResetRouteArgs;
  static constexpr char kName[] = "FactoryResetRoute";
  explicit FactoryResetRoute(Args a) : PageRouteInfo{QString::fromLatin1(kName), std::move(a)} {}
};

}  // namespace rododez::account
