#pragma once

#include "framework/route/page_route_info.h"

#include <QList>
#include <QString>

#include <any>
#include <memory>
#include <utility>

namespace rododez::shell {

// One enrolled user as the login lists show it. Users are handed around as shared pointers and
// compared by identity: two entries are the same user only when they are the same object.
struct UserDetails {
  QString userId;
  QString tenantId;
  QString email;
};
using UserDetailsPtr = std::shared_ptr<const UserDetails>;

// Each route value type names its route (`kName`) and its record type (`Args`, void for a route
// without one), so that its module registers it, and others build it, without a cast.

struct SplashRouteArgs {
  // Why the last restart of the engine failed; the splash page then offers the failure at once
  // and its Retry restarts the engine. Empty at the start of a run.
  QString failedRestart;
};
struct SplashRoute : framework::PageRouteInfo {
  using Args = SplashRouteArgs;
  static constexpr char kName[] = "SplashRoute";
  SplashRoute() : framework::PageRouteInfo{QString::fromLatin1(kName), {}} {}
  explicit SplashRoute(Args a)
      : framework::PageRouteInfo{QString::fromLatin1(kName), std::move(a)} {}
};
struct WelcomeRoute : framework::PageRouteInfo {
  using Args = void;
  static constexpr char kName[] = "WelcomeRoute";
  WelcomeRoute() : framework::PageRouteInfo{QString::fromLatin1(kName), {}} {}
};

// The first screens after the splash page that the shell opens itself, whose pages the modules
// above it build: the identity provider's home page and the management server's login page (the
// shell makes its record: the enrolled users it read at start-up).
struct HomeRoute : framework::PageRouteInfo {
  using Args = void;
  static constexpr char kName[] = "HomeRoute";
  HomeRoute() : framework::PageRouteInfo{QString::fromLatin1(kName), {}} {}
};
struct LoginRouteArgs {
  QList<UserDetailsPtr> usersList;
};
struct LoginRoute : framework::PageRouteInfo {
  using Args = LoginRouteArgs;
  static constexpr char kName[] = "LoginRoute";
  explicit LoginRoute(Args a)
      : framework::PageRouteInfo{QString::fromLatin1(kName), std::move(a)} {}
};

// Routes the shell (or a module beside their owner) opens by name only: their records belong to
// the module that builds their page. The shell opens the activation screen without a record; the
// activation screen opens the onboarding route with a record the onboarding page reads.
inline constexpr char kActivationRouteName[] = "ActivationRoute";
inline constexpr char kTrelluRouteName[] = "TrelluRoute";

}  // namespace rododez::shell
