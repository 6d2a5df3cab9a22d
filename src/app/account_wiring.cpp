#include "app/account_wiring.h"

#include "account/authentication/register_authentication.h"
#include "account/core/page_context.h"
#include "account/features/activation/ui/activation_page.h"
#include "account/features/change_pin/ui/change_pin_page.h"
#include "account/features/edit_user/ui/edit_user_page.h"
#include "account/features/factory_reset/ui/factory_reset_page.h"
#include "account/features/login/ui/login_page.h"
#include "account/features/menu/ui/menu_page.h"
#include "account/features/set_new_pin/ui/set_new_pin_page.h"
#include "account/features/settings/ui/settings_page.h"
#include "config/cx_config.h"
#include "shell/features/root/my_widget.h"

#include <utility>

namespace rododez::app {
namespace {

// The application around a page being built: the root view is the window of the router's
// navigator, and its clock is the one the pages' tap locks run on.
account::PageContext contextFor(shell::ServiceRegistry& registry, shell::AppRouter& router) {
  account::PageContext context;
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
      context.clock = root->clock();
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
  router->setPageBuilder(QStringLiteral("EditUserRoute"),
                         [&registry, router](const shell::PageRouteInfo& route) -> QWidget* {
                           const auto args = shell::argsOr<shell::EditUserRouteArgs>(route);
                           return new account::EditUserPage(
                               contextFor(registry, *router),
                               qobject_cast<account::LoginBloc*>(args.loginBloc.data()));
                         });
  router->setPageBuilder(QStringLiteral("FactoryResetRoute"),
                         [&registry, router](const shell::PageRouteInfo& route) -> QWidget* {
                           const auto args = shell::argsOr<shell::FactoryResetRouteArgs>(route);
                           return new account::FactoryResetPage(
                               contextFor(registry, *router),
                               qobject_cast<account::LoginBloc*>(args.loginBloc.data()));
                         });
  router->setPageBuilder(QStringLiteral("SettingsRoute"),
                         [&registry, router](const shell::PageRouteInfo& route) -> QWidget* {
                           return new account::SettingsPage(
                               contextFor(registry, *router),
                               shell::argsOr<shell::SettingsRouteArgs>(route));
                         });
  router->setPageBuilder(QStringLiteral("MenuRoute"),
                         [&registry, router](const shell::PageRouteInfo& route) -> QWidget* {
                           return new account::MenuPage(
                               contextFor(registry, *router),
                               shell::argsOr<shell::MenuRouteArgs>(route).isUserLoggedIn);
                         });

  // Enrolment: the activation screen and the set-new-PIN page.
  router->setPageBuilder(
      QStringLiteral("ActivationRoute"),
      [&registry, router](const shell::PageRouteInfo& route) -> QWidget* {
        const account::PageContext context = contextFor(registry, *router);
        account::ActivationPage::Params params;
        params.args = shell::argsOr<shell::ActivationRouteArgs>(route);
        params.router = router;
        params.clock = context.clock;
        if (registry.isRegistered<account::OnboardingEntry>()) {
          params.startOnboarding = registry.get<account::OnboardingEntry>()->start;
        }
        if (context.updateHandOver) {
          params.buildUpdateNecessaryWarning = context.updateHandOver->updateNecessaryWarning;
        }
        return new account::ActivationPage(std::move(params));
      });
  router->setPageBuilder(
      QStringLiteral("SetNewPinRoute"),
      [&registry, router](const shell::PageRouteInfo& route) -> QWidget* {
        const account::PageContext context = contextFor(registry, *router);
        account::SetNewPinPage::Params params;
        params.args = shell::argsOr<shell::SetNewPinRouteArgs>(route);
        params.clock = context.clock;
        auto& deps = params.dependencies;
        deps.router = router;
        deps.loadingIndicatorBloc = context.loadingIndicatorBloc;
        deps.popupBloc = context.popupBloc;
        if (router->navigator() != nullptr) {
          if (auto* root = qobject_cast<shell::MyWidget*>(router->navigator()->window())) {
            deps.timeOutBloc = &root->timeOutBloc();
          }
        }
        deps.repo = context.repo;
        // Registered only without token-based login; without them an activation fails like one
        // without a reply.
        if (registry.isRegistered<account::ActivateWithPinFlowCode>()) {
          deps.activateWithPinFlowCode = registry.get<account::ActivateWithPinFlowCode>();
        }
        if (registry.isRegistered<account::ActivateMultiUserWithPinFlowCode>()) {
          deps.activateMultiUserWithPinFlowCode =
              registry.get<account::ActivateMultiUserWithPinFlowCode>();
        }
        if (context.updateHandOver) deps.showUpdatePop = context.updateHandOver->showUpdatePop;
        return new account::SetNewPinPage(std::move(params));
      });
}

}  // namespace

void addAccountModule(shell::LocatorHooks& hooks) {
  hooks.registerUseCases = [previous = std::move(hooks.registerUseCases)](
                               shell::ServiceRegistry& registry, const QString& backend) {
    if (previous) previous(registry, backend);
    if (backend != QLatin1String("vokas")) return;
    account::registerAuthentication(registry, shell::CxConfig::instance().useTokenBasedLogin);
    registry.registerSingleton<account::UpdateHandOver>(
        std::make_shared<account::UpdateHandOver>());
    registry.registerSingleton<account::OnboardingEntry>(
        std::make_shared<account::OnboardingEntry>());
    registerAccountPages(registry);
  };
  hooks.pinLoginRegistered =
      [previous = std::move(hooks.pinLoginRegistered)](shell::ServiceRegistry& registry) {
        return (previous && previous(registry)) || account::pinLoginRegistered(registry);
      };
}

}  // namespace rododez::app
