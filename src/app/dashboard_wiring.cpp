#include "app/dashboard_wiring.h"

#include "account/features/dashboard/ui/dashboard_page.h"

namespace rododez::app {

void wireDashboard(shell::MyWidget& root, shell::ServiceRegistry& registry,
                   const platform::Clock* clock) {
  if (!registry.isRegistered<account::Logout>()) return;
  shell::AppRouter* router = registry.get<shell::AppRouter>().get();
  shell::MyWidget* view = &root;
  shell::ServiceRegistry* services = &registry;
  router->setPageBuilder(QStringLiteral("DashboardRoute"),
                         [view, services, router, clock](const shell::PageRouteInfo& route) {
                           account::DashboardPage::Dependencies deps;
                           deps.bloc.logout = services->get<account::Logout>();
                           deps.bloc.authRepository = services->get<account::AuthRepository>();
                           deps.bloc.repo = services->get<bridge::SdkHandlerRepo>();
                           deps.bloc.router = router;
                           deps.bloc.loadingIndicator = &view->loadingIndicatorBloc();
                           deps.bloc.popup = &view->popupBloc();
                           deps.timeOutBloc = &view->timeOutBloc();
                           deps.clock = clock;
                           const auto args = shell::argsOr<shell::DashboardRouteArgs>(route);
                           return new account::DashboardPage(args.userIdModel, std::move(deps));
                         });
  router->setPageBuilder(
      QStringLiteral("SendTransactionStatusRoute"), [router](const shell::PageRouteInfo& route) {
        const auto args = shell::argsOr<shell::SendTransactionStatusRouteArgs>(route);
        QString userId;
        if (auto* bloc = qobject_cast<account::DashboardBloc*>(args.dashboardBloc.data())) {
          userId = bloc->state().userId;
        }
        return new account::SendTransactionStatusPage(userId, args.message, args.dashboardBloc,
                                                      router);
      });
}

}  // namespace rododez::app
