#pragma once

#include "bridge/model/sdk_init_response_model.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <any>
#include <memory>
#include <optional>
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

// A route value: the route's name (its class name) and at most one argument record.
struct PageRouteInfo {
  QString routeName;
  std::any args;
};

// Argument records. The state machines some of them carry belong to screens built later; they
// are held as QObject pointers until then. The optional view key of each record is never set by
// this application and is left out.
struct ActivationRouteArgs {
  bool isAddUserFlow = false;
  bool showUpdateNecessaryWarning = false;
  QList<UserDetailsPtr> usersList;
};
struct SetNewPinRouteArgs {
  QPointer<QObject> activationBloc;
  bool isAddUserFlow = false;
  bool trelluFlow = false;
  QString activationCode;
  QString username;
};
struct DashboardRouteArgs {
  bridge::UserIdModel userIdModel;
};
struct LoginRouteArgs {
  QList<UserDetailsPtr> usersList;
};
struct SettingsRouteArgs {
  bool isLoginFlow = false;
  bool isUserLoggedIn = false;
  QPointer<QObject> loginBloc;
  QPointer<QObject> dashboardBloc;
};
struct MenuRouteArgs {
  bool isUserLoggedIn = false;
  QPointer<QObject> loginBloc;
  bool isLoginFlow = false;
};
struct FactoryResetRouteArgs {
  QPointer<QObject> loginBloc;
};
struct EditUserRouteArgs {
  QPointer<QObject> loginBloc;
};
struct SendTransactionStatusRouteArgs {
  QString statusIconPath;
  QString message;
  QPointer<QObject> dashboardBloc;
};

struct SplashRouteArgs {
  // Why the last restart of the engine failed; the splash page then offers the failure at once
  // and its Retry restarts the engine. Empty at the start of a run.
  QString failedRestart;
};

// The route values of the route table.
struct SplashRoute : PageRouteInfo {
  SplashRoute() : PageRouteInfo{QStringLiteral("SplashRoute"), {}} {}
  explicit SplashRoute(SplashRouteArgs a)
      : PageRouteInfo{QStringLiteral("SplashRoute"), std::move(a)} {}
};
struct HomeRoute : PageRouteInfo {
  HomeRoute() : PageRouteInfo{QStringLiteral("HomeRoute"), {}} {}
};
struct WelcomeRoute : PageRouteInfo {
  WelcomeRoute() : PageRouteInfo{QStringLiteral("WelcomeRoute"), {}} {}
};
struct ChangePinRoute : PageRouteInfo {
  ChangePinRoute() : PageRouteInfo{QStringLiteral("ChangePinRoute"), {}} {}
};
struct ActivationRoute : PageRouteInfo {
  ActivationRoute() : PageRouteInfo{QStringLiteral("ActivationRoute"), {}} {}
  explicit ActivationRoute(ActivationRouteArgs a)
      : PageRouteInfo{QStringLiteral("ActivationRoute"), std::move(a)} {}
};
struct SetNewPinRoute : PageRouteInfo {
  SetNewPinRoute() : PageRouteInfo{QStringLiteral("SetNewPinRoute"), {}} {}
  explicit SetNewPinRoute(SetNewPinRouteArgs a)
      : PageRouteInfo{QStringLiteral("SetNewPinRoute"), std::move(a)} {}
};
struct DashboardRoute : PageRouteInfo {
  explicit DashboardRoute(DashboardRouteArgs a)
      : PageRouteInfo{QStringLiteral("DashboardRoute"), std::move(a)} {}
};
struct LoginRoute : PageRouteInfo {
  explicit LoginRoute(LoginRouteArgs a)
      : PageRouteInfo{QStringLiteral("LoginRoute"), std::move(a)} {}
};
struct SettingsRoute : PageRouteInfo {
  SettingsRoute() : PageRouteInfo{QStringLiteral("SettingsRoute"), {}} {}
  explicit SettingsRoute(SettingsRouteArgs a)
      : PageRouteInfo{QStringLiteral("SettingsRoute"), std::move(a)} {}
};
struct MenuRoute : PageRouteInfo {
  MenuRoute() : PageRouteInfo{QStringLiteral("MenuRoute"), {}} {}
  explicit MenuRoute(MenuRouteArgs a) : PageRouteInfo{QStringLiteral("MenuRoute"), std::move(a)} {}
};
struct FactoryResetRoute : PageRouteInfo {
  explicit FactoryResetRoute(FactoryResetRouteArgs a)
      : PageRouteInfo{QStringLiteral("FactoryResetRoute"), std::move(a)} {}
};
struct SendTransactionStatusRoute : PageRouteInfo {
  explicit SendTransactionStatusRoute(SendTransactionStatusRouteArgs a)
      : PageRouteInfo{QStringLiteral("SendTransactionStatusRoute"), std::move(a)} {}
};
struct EditUserRoute : PageRouteInfo {
  explicit EditUserRoute(EditUserRouteArgs a)
      : PageRouteInfo{QStringLiteral("EditUserRoute"), std::move(a)} {}
};
struct TrelluRoute : PageRouteInfo {
  explicit TrelluRoute(std::any record)
      : PageRouteInfo{QStringLiteral("TrelluRoute"), std::move(record)} {}
};

// The argument record of a route value, or the defaults when an optional record was not given.
template <typename Args>
Args argsOr(const PageRouteInfo& route) {
  if (const auto* args = std::any_cast<Args>(&route.args)) return *args;
  return Args{};
}

}  // namespace rododez::shell
