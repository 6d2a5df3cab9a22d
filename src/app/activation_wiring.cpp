/*
 * Gives the router one builder for each of two enrolment routes. A builder runs when its page is
 * made: it fills a Params object from the route's arguments, the hooks and, for the set-new-PIN
 * page, the registry and the root view. Lookups therefore see what is registered at that time, not
 * at wiring.
 */
#include "app/activation_wiring.h"

#include "account/features/set_new_pin/ui/set_new_pin_page.h"
#include "shell/route/app_router.h"

#include <QPointer>

namespace rododez::app {

void wireActivationPages(shell::ServiceRegistry& registry, shell::MyWidget& root,
                         ActivationWiringHooks hooks) {
  auto router = registry.get<shell::AppRouter>();
  // The builders take the plain pointer because the router stores them: a captured shared pointer
  // would make the router own itself and never be freed.
  shell::AppRouter* routerPtr = router.get();
  // Turns null when the root view is destroyed, so a builder that runs later leaves the bloc
  // pointers at their defaults instead of using a dead window.
  QPointer<shell::MyWidget> rootView(&root);

  // The hooks are copied into the builder, so the caller's struct may go, but the clock it points
  // to must stay.
  router->setPageBuilder(QStringLiteral("ActivationRoute"),
                         [routerPtr, hooks](const shell::PageRouteInfo& route) -> QWidget* {
                           account::activation::ActivationPage::Params params;
                           params.args = shell::argsOr<shell::ActivationRouteArgs>(route);
                           params.router = routerPtr;
                           params.startOnboarding = hooks.startOnboarding;
                           params.buildUpdateNecessaryWarning = hooks.buildUpdateNecessaryWarning;
                           params.clock = hooks.clock;
                           return new account::activation::ActivationPage(std::move(params));
                         });

  router->setPageBuilder(
      QStringLiteral("SetNewPinRoute"),
      [&registry, routerPtr, rootView, hooks](const shell::PageRouteInfo& route) -> QWidget* {
        account::set_new_pin::SetNewPinPage::Params params;
        params.args = shell::argsOr<shell::SetNewPinRouteArgs>(route);
        auto& deps = params.dependencies;
        deps.router = routerPtr;
        if (rootView) {
          deps.loadingIndicatorBloc = &rootView->loadingIndicatorBloc();
          deps.popupBloc = &rootView->popupBloc();
          deps.timeOutBloc = &rootView->timeOutBloc();
        }
        // Fetched without a check, unlike the two use cases below, so the repository has to be
        // registered before this page is built.
        deps.repo = registry.get<bridge::SdkHandlerRepo>();
        // Registered for the PIN-based management-server variant only.
        if (registry.isRegistered<account::ActivateWithPinFlowCode>()) {
          deps.activateWithPinFlowCode = registry.get<account::ActivateWithPinFlowCode>();
        }
        if (registry.isRegistered<account::ActivateMultiUserWithPinFlowCode>()) {
          deps.activateMultiUserWithPinFlowCode = registry.get<account::ActivateMultiUserWithPinFlowCode>();
        }
        if (hooks.lookUpUpdateFlow && rootView) deps.showUpdatePopup = hooks.lookUpUpdateFlow(*rootView);
        params.clock = hooks.clock;
        return new account::set_new_pin::SetNewPinPage(std::move(params));
      });
}

}  // namespace rododez::app
