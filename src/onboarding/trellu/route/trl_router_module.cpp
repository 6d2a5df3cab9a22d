/*
 * Connects the onboarding route to the router. install() takes the builders from pageMap() and
 * registers each under its route name; when the route is opened, the builder unpacks the arguments
 * and makes the page. The same record can also be written out as text.
 */
#include "onboarding/trellu/route/trl_router_module.h"

#include "onboarding/trellu/state_management/trellu_bloc.h"
#include "onboarding/trellu/ui/trellu_page.h"

namespace rododez::onboarding {

QString TrelluRouteArgs::toString() const {
  auto text = [](const QString& value) { return value; };
  return QStringLiteral("TrelluRouteArgs{key: ") + (key ? *key : QStringLiteral("null")) +
         QStringLiteral(", bloc: ") +
         (bloc ? QStringLiteral("Instance of 'TrelluBloc'") : QStringLiteral("null")) +
         QStringLiteral(
             ", images: Instance of 'ImagesModel', strings: Instance of 'StringsModel'") +
         QStringLiteral(", onReceivedActivationCode: ") +
         (onReceivedActivationCode ? QStringLiteral("Closure") : QStringLiteral("null")) +
         QStringLiteral(", loadingPopupText: ") + text(loadingPopupText) +
         QStringLiteral(", secondaryLoadingPopupText: ") + text(secondaryLoadingPopupText) +
         QStringLiteral(", userList: [") + userList.join(QStringLiteral(", ")) +
         QStringLiteral("]}");
}

// The builder keeps the plain router pointer it is given, so the router must outlive every use of
// the map.
QHash<QString, shell::AppRouter::PageBuilder> TrlRouterModule::pageMap(shell::AppRouter* router) {
  QHash<QString, shell::AppRouter::PageBuilder> map;
  map.insert(QString::fromLatin1(kRouteName),
             [router](const framework::PageRouteInfo& route) -> QWidget* {
               // The pointer form of any_cast gives null for a record of another type, where the
               // reference form would throw.
               const auto* args = std::any_cast<TrelluRouteArgs>(&route.args);
               // A route without the flow's arguments (a stand-in pushed by other screens' tests)
               // keeps the router's placeholder page.
               if (args == nullptr || !args->bloc)
                 return framework::placeholderPage(route.routeName);
               return new TrelluPage(*args, router);
             });
  return map;
}

void TrlRouterModule::install(shell::AppRouter& router) {
  const auto map = pageMap(&router);
  for (auto it = map.begin(); it != map.end(); ++it) {
    // The route accepts any record type because no type is named here; the builder itself sorts
    // out the ones it cannot use.
    router.addRoute(shell::AppRouter::RouteDefinition{it.key(), framework::Transition::Standard,
                                                      /*argsRequired=*/true, it.value(),
                                                      /*argsType=*/nullptr});
  }
}

}  // namespace rododez::onboarding
