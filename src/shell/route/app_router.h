#pragma once

#include "framework/route/router.h"
#include "shell/route/routes.h"

namespace rododez::shell {

// The application's one router over the navigator of the main window: the route table starts
// with the routes the shell opens itself, and the modules add theirs from their wiring.
class AppRouter : public framework::Router {
 public:
  // SplashRoute (the initial route), HomeRoute, WelcomeRoute, ActivationRoute (its record is
  // declared by the module that registers the page) and LoginRoute.
  AppRouter();

  static framework::PageRouteInfo initialRoute() { return SplashRoute(); }
};

}  // namespace rododez::shell
