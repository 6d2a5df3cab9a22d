/*
 * Gives the router builders for the dashboard and the transaction status page, each of which
 * collects its page context when it runs.
 */
#include "app/dashboard_wiring.h"

#include "account/features/dashboard/dashboard_route.h"
#include "account/features/dashboard/ui/dashboard_page.h"
#include "app/account_wiring.h"

namespace rododez::app {

void wireDashboard(framework::ServiceRegistry& registry) {
  // Has to run after the use cases are registered; called earlier, it would return here and set
  // neither page.
  if (!registry.isRegistered<account::Logout>()) return;
  shell::AppRouter* router = registry.get<shell::AppRouter>().get();
  // The builders outlive this call, so the registry must outlive them.
  framework::ServiceRegistry* services = &registry;
  router->setPage<account::DashboardRoute>(
      [services, router](const account::DashboardRouteArgs& args) {
        return new account::DashboardPage(accountPageContext(*services, *router), args.userIdModel);
      });
  router->setPage<account::SendTransactionStatusRoute>(
      [services, router](const account::SendTransactionStatusRouteArgs& args) {
        return new account::SendTransactionStatusPage(accountPageContext(*services, *router), args);
      });
}

}  // namespace rododez::app
