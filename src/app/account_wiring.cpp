#include "app/account_wiring.h"

#include "account/authentication/register_authentication.h"
#include "account/core/account_context.h"
#include "account/features/login/ui/login_page.h"
#include "shell/core/config/cx_config.h"
#include "shell/features/root/my_widget.h"

#include <utility>

namespace rododez::app {
namespace {

// The application around a page being built: the root view is the window of the router's
// navigator.
account::AccountContext contextFor(shell::ServiceRegistry& registry, shell::AppRouter& router) {
  account::AccountContext context;
  context.registry = &registry;
  context.router = &router;
  context.repo = registry.get<bridge::SdkHandlerRepo>();
  if (registry.isRegistered<account::UpdateHandOver>()) {
    context.updateHandOver = registry.get<account::UpdateHandOver>();
  }
  if (router.navigator() != nullptr) {
    if (auto* root = qobject_cast<shell::MyWidget*>(router.navigator()->window())) {
      context.appInitBloc = &root->appInitBloc();
      context.loadingIndicatorBloc = &root->loadingIndicatorBloc();
      context.popupBloc = &root->popupBloc();
    }
  }
  return context;
}

void registerAccountPages(shell::ServiceRegistry& registry) {
  shell::AppRouter* router = registry.get<shell::AppRouter>().get();
  router->setPageBuilder(QStringLiteral("LoginRoute"),
                         [&registry, router](const shell::PageRouteInfo& route) -> QWidget* {
                           const auto args = shell::argsOr<shell::LoginRouteArgs>(route);
                           return new account::LoginPage(contextFor(registry, *router),
                                                         args.usersList);
                         });
}

}  // namespace

void addAccountModule(shell::LocatorHooks& hooks) {
  hooks.registerUseCases = [previous = std::move(hooks.registerUseCases)](
                               shell::ServiceRegistry& registry, const QString& backend) {
    if (previous) previous(registry, backend);
    if (backend != QLatin1String("vokas")) return;
    account::registerAuthentication(registry, shell::CxConfig::instance().useTokenBasedLogin);
    registry.registerSingleton<account::UpdateHandOver>(std::make_shared<account::UpdateHandOver>());
    registerAccountPages(registry);
  };
  hooks.pinLoginRegistered = [previous = std::move(hooks.pinLoginRegistered)](
                                 shell::ServiceRegistry& registry) {
    return (previous && previous(registry)) || account::pinLoginRegistered(registry);
  };
}

}  // namespace rododez::app
