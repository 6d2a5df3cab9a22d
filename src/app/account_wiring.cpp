/*
 * Ties the account pages to the registry, the router and the window. accountPages() makes one
 * builder per page, and each builder calls accountPageContext() when it runs, so a page gets the
 * state of that moment. addAccountModule() puts the registrations and the builders behind the
 * start-up hooks, where they run after the hooks that were there before.
 */
#include "app/account_wiring.h"

#include "account/authentication/register_authentication.h"
#include "account/core/account_routes.h"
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
#include "l10n/locale_services.h"
#include "shell/features/root/my_widget.h"

#include <utility>

namespace rododez::app {

// The context holds plain pointers to the registry and the router, so both must outlive the pages
// that use it. The hand-over and the locale services are looked up only if registered; otherwise
// their fields keep their defaults.
account::PageContext accountPageContext(framework::ServiceRegistry& registry,
                                        shell::AppRouter& router) {
  account::PageContext context;
  context.registry = &registry;
  context.router = &router;
  context.repo = registry.get<bridge::SdkHandlerRepo>();
  if (registry.isRegistered<account::UpdateHandOver>()) {
    context.updateHandOver = registry.get<account::UpdateHandOver>();
  }
  if (registry.isRegistered<l10n::LocaleServices>()) {
    context.localeServices = registry.get<l10n::LocaleServices>();
  }
  // With no navigator yet, or with a window that is not a MyWidget, the state machines and the
  // clock keep their defaults. The pointers set here lead into the root view and don't keep it
  // alive.
  if (router.navigator() != nullptr) {
    if (auto* root = qobject_cast<shell::MyWidget*>(router.navigator()->window())) {
      context.appInitBloc = &root->appInitBloc();
      context.loadingIndicatorBloc = &root->loadingIndicatorBloc();
      context.popupBloc = &root->popupBloc();
      context.timeOutBloc = &root->timeOutBloc();
      context.clock = root->clock();
    }
  }
  return context;
}

namespace {

// The account screens' pages, each built with the application around it at the time it is built.
account::AccountPages accountPages(framework::ServiceRegistry& registry, shell::AppRouter* router) {
  // The builders run long after this function returns. They hold the registry by reference and the
  // router as a plain pointer, so neither may go before the routes do.
  account::AccountPages pages;
  pages.login = [&registry, router](const shell::LoginRouteArgs& args) -> QWidget* {
    return new account::LoginPage(accountPageContext(registry, *router), args.usersList);
  };
  pages.changePin = [&registry, router]() -> QWidget* {
    return new account::ChangePinPage(accountPageContext(registry, *router));
  };
  pages.editUser = [&registry, router](const account::EditUserRouteArgs& args) -> QWidget* {
    // The bloc comes from the route's arguments, so this page works with the one its opener passed
    // along.
    return new account::EditUserPage(accountPageContext(registry, *router), args.loginBloc);
  };
  pages.factoryReset = [&registry, router](const account::FactoryResetRouteArgs& args) -> QWidget* {
    return new account::FactoryResetPage(accountPageContext(registry, *router), args.loginBloc);
  };
  pages.settings = [&registry, router](const account::SettingsRouteArgs& args) -> QWidget* {
    return new account::SettingsPage(accountPageContext(registry, *router), args);
  };
  pages.menu = [&registry, router](const account::MenuRouteArgs& args) -> QWidget* {
    return new account::MenuPage(accountPageContext(registry, *router), args.isUserLoggedIn);
  };
  // Enrolment: the activation screen and the set-new-PIN page.
  pages.activation = [&registry, router](const account::ActivationRouteArgs& args) -> QWidget* {
    return new account::ActivationPage(accountPageContext(registry, *router), args);
  };
  pages.setNewPin = [&registry, router](const account::SetNewPinRouteArgs& args) -> QWidget* {
    return new account::SetNewPinPage(accountPageContext(registry, *router), args);
  };
  return pages;
}

}  // namespace

void addAccountModule(shell::LocatorHooks& hooks) {
  // The capture moves the old hook out before the assignment replaces it, which makes a chain:
  // each module's hook first calls the one before it. Assigning without the capture would drop the
  // earlier modules' registrations.
  hooks.registerUseCases = [previous = std::move(hooks.registerUseCases)](
                               framework::ServiceRegistry& registry, const QString& backend) {
    if (previous) previous(registry, backend);
    shell::AppRouter* router = registry.get<shell::AppRouter>().get();
    // The routes are the program's whatever the variant; their pages are the management
    // server's only.
    if (backend != QLatin1String("vokas")) {
      // Returning here also leaves UpdateHandOver unregistered, which is why accountPageContext()
      // asks before it fetches it.
      account::registerRoutes(*router, {});
      return;
    }
    account::registerAuthentication(registry, config::CxConfig::instance().useTokenBasedLogin);
    // A singleton, so the contexts of different pages share one hand-over object.
    registry.registerSingleton<account::UpdateHandOver>(
        std::make_shared<account::UpdateHandOver>());
    registry.registerSingleton<account::OnboardingEntry>(
        std::make_shared<account::OnboardingEntry>());
    account::registerRoutes(*router, accountPages(registry, router));
  };
  hooks.pinLoginRegistered =
      [previous = std::move(hooks.pinLoginRegistered)](framework::ServiceRegistry& registry) {
        // The test of previous comes first because calling an empty std::function throws. Once an
        // earlier hook says true, the account check is skipped.
        return (previous && previous(registry)) || account::pinLoginRegistered(registry);
      };
}

}  // namespace rododez::app
