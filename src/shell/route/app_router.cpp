/*
 * Fills the route table on construction, so the shell's own routes are there before a module adds
 * to it.
 */
#include "shell/route/app_router.h"

namespace rododez::shell {

AppRouter::AppRouter() {
  addRoute<SplashRoute>(framework::Transition::Standard, false);
  addRoute<HomeRoute>(framework::Transition::Standard, false);
  addRoute<WelcomeRoute>(framework::Transition::Standard, false);
  // Spelled out by name, as no route type is declared for it here.
  addRoute(RouteDefinition{QString::fromLatin1(kActivationRouteName),
                           framework::Transition::Standard,
                           false,
                           {},
                           nullptr});
  addRoute<LoginRoute>(framework::Transition::None, true);
}

}  // namespace rododez::shell
