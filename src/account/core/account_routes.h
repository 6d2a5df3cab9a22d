#pragma once

#include "account/features/activation/activation_route.h"
#include "account/features/change_pin/change_pin_route.h"
#include "account/features/dashboard/dashboard_route.h"
#include "account/features/edit_user/edit_user_route.h"
#include "account/features/factory_reset/factory_reset_route.h"
#include "account/features/menu/menu_route.h"
#include "account/features/set_new_pin/set_new_pin_route.h"
#include "account/features/settings/settings_route.h"
#include "shell/route/app_router.h"

namespace rododez::account {

// The page builders of the account screens, one per route. A builder left empty keeps the
// placeholder page; the dashboard's two pages are handed in later, once the root view exists
// (`AppRouter::setPage<DashboardRoute>`).
struct AccountPages {
  shell::AppRouter::PageFor<ActivationRoute> activation;
  shell::AppRouter::PageFor<SetNewPinRoute> setNewPin;
  shell::AppRouter::PageFor<DashboardRoute> dashboard;
  shell::AppRouter::PageFor<shell::LoginRoute> login;
  shell::AppRouter::PageFor<ChangePinRoute> changePin;
  shell::AppRouter::PageFor<SettingsRoute> settings;
  shell::AppRouter::PageFor<MenuRoute> menu;
  shell::AppRouter::PageFor<FactoryResetRoute> factoryReset;
  shell::AppRouter::PageFor<SendTransactionStatusRoute> sendTransactionStatus;
  shell::AppRouter::PageFor<EditUserRoute> editUser;
};

// Registers the account routes with the router: their transitions, their record types and
// whether a record is required, and their pages. The activation screen's route, which the shell
// opens by name, gets its record type here; the login route is the shell's, and gets its page.
void registerRoutes(shell::AppRouter& router, AccountPages pages);

}  // namespace rododez::account
