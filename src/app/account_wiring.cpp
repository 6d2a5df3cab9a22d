#include "app/account_wiring.h"

#include "account/authentication/register_authentication.h"
#include "account/core/account_context.h"
#include "account/features/change_pin/ui/change_pin_page.h"
#include "account/features/edit_user/ui/edit_user_page.h"
#include "account/features/factory_reset/ui/factory_reset_page.h"
#include "account/features/login/ui/login_page.h"
#include "account/features/menu/ui/menu_page.h"
#include "account/features/settings/ui/settings_page.h"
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
  router->setPageBuilder(QStringLiteral("ChangePinRoute"),
                         [&registry, router](const shell::PageRouteInfo&) -> QWidget* {
                           return new account::ChangePinPage(contextFor(registry, *router));
                         });
  router->setPageBuilder(
      QStringLiteral("EditUserRoute"), [&registry, router](const shell::PageRouteInfo& route) -> QWidget* {
        const auto args = shell::argsOr<shell::EditUserRouteArgs>(route);
        return new account::EditUserPage(contextFor(registry, *router),
                                         qobject_cast<account::LoginBloc*>(args.loginBloc.data()));
      });
  router->setPageBuilder(
      QStringLiteral("FactoryResetRoute"),
      [&registry, router](const shell::PageRouteInfo& route) -> QWidget* {
        const auto args = shell::argsOr<shell::FactoryResetRouteArgs>(route);
        return new account::FactoryResetPage(contextFor(registry, *router),
                                             qobject_cast<account::LoginBloc*>(args.loginBloc.data()));
      });
  router->setPageBuilder(
      QStringLiteral("SettingsRoute"), [&registry, router](const shell::PageRouteInfo& route) -> QWidget* {
        return new account::SettingsPage(contextFor(registry, *router),
                                         shell::argsOr<shell::SettingsRouteArgs>(route));
      });
  router->setPageBuilder(
      QStringLiteral("MenuRoute"), [&registry, router](const shell::PageRouteInfo& route) -> QWidget* {
        return new account::MenuPage(contextFor(registry, *router),
                                     shell::argsOr<shell::MenuRouteArgs>(route).isUserLoggedIn);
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
