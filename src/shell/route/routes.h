#pragma once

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

// A route value: the route's name (its class name) and at most one argument record. The record
// is held type-erased; the module that owns a route declares the record's type with the route
// (`AppRouter::addRoute`), and the router refuses a record of any other type. The optional view
// key of each record is never set by this application and is left out.
struct PageRouteInfo {
  QString routeName;
  std::any args;
};

// The argument record of a route value, or the defaults when an optional record was not given.
template <typename Args>
Args argsOr(const PageRouteInfo& route) {
  if (const auto* args = std::any_cast<Args>(&route.args)) return *args;
  return Args{};
}

// Each route value type names its route (`kName`) and its record type (`Args`, void for a route
// without one), so that its module registers it, and others build it, without a cast.

struct SplashRouteArgs {
  // Why the last restart of the engine failed; the splash page then offers the failure at once
  // and its Retry restarts the engine. Empty at the start of a run.
  QString failedRestart;
};
struct SplashRoute : PageRouteInfo {
  using Args = SplashRouteArgs;
  static constexpr char kName[] = "SplashRoute";
  SplashRoute() : PageRouteInfo{QString::fromLatin1(kName), {}} {}
  explicit SplashRoute(Args a) : PageRouteInfo{QString::fromLatin1(kName), std::move(a)} {}
};
struct WelcomeRoute : PageRouteInfo {
  using Args = void;
  static constexpr char kName[] = "WelcomeRoute";
  WelcomeRoute() : PageRouteInfo{QString::fromLatin1(kName), {}} {}
};

// The first screens after the splash page that the shell opens itself, whose pages the modules
// above it build: the identity provider's home page and the management server's login page (the
// shell makes its record: the enrolled users it read at start-up).
struct HomeRoute : PageRouteInfo {
  using Args = void;
  static constexpr char kName[] = "HomeRoute";
  HomeRoute() : PageRouteInfo{QString::fromLatin1(kName), {}} {}
};
struct LoginRouteArgs {
  QList<UserDetailsPtr> usersList;
};
struct LoginRoute : PageRouteInfo {
  using Args = LoginRouteArgs;
  static constexpr char kName[] = "LoginRoute";
  explicit LoginRoute(Args a) : PageRouteInfo{QString::fromLatin1(kName), std::move(a)} {}
};

// Routes the shell (or a module beside their owner) opens by name only: their records belong to
// the module that builds their page. The shell opens the activation screen without a record; the
// activation screen opens the onboarding route with a record the onboarding page reads.
inline constexpr char kActivationRouteName[] = "ActivationRoute";
inline constexpr char kTrelluRouteName[] = "TrelluRoute";

// A route value of a route opened by name only, with the record the page behind it reads.
inline PageRouteInfo routeNamed(const char* name, std::any record = {}) {
  return PageRouteInfo{QString::fromLatin1(name), std::move(record)};
}

}  // namespace rododez::shell
