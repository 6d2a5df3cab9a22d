#include "app/dashboard_wiring.h"

#include "account/features/dashboard/dashboard_route.h"
#include "account/features/dashboard/ui/dashboard_page.h"

namespace rododez::app {

void wireDashboard(shell::MyWidget& root, shell::ServiceRegistry& registry,
                   const platform::Clock* clock) {
  if (!registry.isRegistered<account::Logout>()) return;
  shell::AppRouter* router = registry.get<shell::AppRouter>().get();
  shell::MyWidget* view = &root;
  shell::ServiceRegistry* services = &registry;
  router->setPage<account::DashboardRoute>(
      [view, services, router, clock](const account::DashboardRouteArgs& args) {
        account::DashboardPage::Dependencies deps;
        deps.bloc.logout = services->get<account::Logout>();
        deps.bloc.authRepository = services->get<account::AuthRepository>();
        deps.bloc.repo = services->get<bridge::SdkHandlerRepo>();
        deps.bloc.router = router;
        deps.bloc.loadingIndicator = &view->loadingIndicatorBloc();
        deps.bloc.popup = &view->popupBloc();
        deps.timeOutBloc = &view->timeOutBloc();
        deps.clock = clock;
        return new account::DashboardPage(args.userIdModel, std::move(deps));
      });
  router->setPage<account::SendTransactionStatusRoute>(
      [router](const account::SendTransactionStatusRouteArgs& args) {
        const QString userId = args.dashboardBloc ? args.dashboardBloc->state().userId : QString();
        return new account::SendTransactionStatusPage(userId, args.message, args.dashboardBloc,
                                                      router);
      });
}

}  // namespace rododez::app
