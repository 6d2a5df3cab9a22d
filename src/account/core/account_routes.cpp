/*
 * Fills the router with the account screens in one pass, moving each page builder out of
 * `AccountPages` into the route it belongs to. Routes differ in transition and in whether they can
 * open without a record; login only has its page set, as its route is not added here.
 */
#include "account/core/account_routes.h"

#include <utility>

namespace rododez::account {

void registerRoutes(shell::AppRouter& router, AccountPages pages) {
  using framework::Transition;
  // Named so that the bare flag in each call reads as the record rule: `ActivationRoute` may open
  // without a record, `EditUserRoute` may not.
  constexpr bool kRequired = true;
  constexpr bool kOptional = false;
  router.addRoute<ActivationRoute>(Transition::Standard, kOptional, std::move(pages.activation));
  router.addRoute<SetNewPinRoute>(Transition::Standard, kOptional, std::move(pages.setNewPin));
  router.addRoute<DashboardRoute>(Transition::None, kRequired, std::move(pages.dashboard));
  router.setPage<shell::LoginRoute>(std::move(pages.login));
  router.addRoute<ChangePinRoute>(Transition::SlideFromRight, kOptional,
                                  std::move(pages.changePin));
  router.addRoute<SettingsRoute>(Transition::SlideFromBottom, kOptional, std::move(pages.settings));
  router.addRoute<MenuRoute>(Transition::SlideFromBottom, kOptional, std::move(pages.menu));
  router.addRoute<FactoryResetRoute>(Transition::SlideFromBottom, kRequired,
                                     std::move(pages.factoryReset));
  router.addRoute<SendTransactionStatusRoute>(Transition::SlideFromBottom, kRequired,
                                              std::move(pages.sendTransactionStatus));
  router.addRoute<EditUserRoute>(Transition::Standard, kRequired, std::move(pages.editUser));
}

}  // namespace rododez::account
