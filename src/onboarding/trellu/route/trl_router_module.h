#pragma once

#include <QHash>
#include <QString>

#include "onboarding/trellu/route/trellu_route_args.h"
#include "shell/route/app_router.h"

namespace rododez::onboarding {

// The onboarding's contribution to the router's page map: "TrelluRoute" builds TrelluPage from
// the route's TrelluRouteArgs.
class TrlRouterModule {
 public:
  static constexpr const char* kRouteName = TrelluRoute::kName;

  static QHash<QString, shell::AppRouter::PageBuilder> pageMap(shell::AppRouter* router);
  // Registers the route with the router: a standard transition, a record required (of any type:
  // see TrelluRoute) and the page of the map.
  static void install(shell::AppRouter& router);
};

}  // namespace rododez::onboarding
