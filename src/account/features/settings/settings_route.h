#pragma once

#include "shell/route/routes.h"

#include <QPointer>

#include <utility>

namespace rododez::account {

class DashboardBloc;
class LoginBloc;

// The settings page's route. The state machines of the page it was opened from are held weakly:
// that page may be gone while the settings are open.
struct SettingsRouteArgs {
  bool isLoginFlow = false;
  bool isUserLoggedIn = false;
  QPointer<LoginBloc> loginBloc;
  QPointer<DashboardBloc> dashboardBloc;
};
struct SettingsRoute : framework::PageRouteInfo {
  using Args = SettingsRouteArgs;
  static constexpr char kName[] = "SettingsRoute";
  SettingsRoute() : PageRouteInfo{QString::fromLatin1(kName), {}} {}
  explicit SettingsRoute(Args a) : PageRouteInfo{QString::fromLatin1(kName), std::move(a)} {}
};

}  // namespace rododez::account
