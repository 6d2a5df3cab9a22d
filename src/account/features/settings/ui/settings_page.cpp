/*
 * Builds the settings screen as one column: a header with a close button, a body of menu entries,
 * and a logout button for a logged-in user. The two flags in the route arguments decide which
 * entries exist, and the pointer of an entry that is not built stays null. Taps push another
 * route, pop this one or send an event to the dashboard's state machine. The tap handlers hold
 * copies of what they need instead of the page, and do nothing when their target is null.
 */
#include "account/features/settings/ui/settings_page.h"

#include "account/features/change_pin/change_pin_route.h"
#include "account/features/dashboard/state_management/dashboard_bloc.h"
#include "account/features/factory_reset/factory_reset_route.h"
#include "account/features/internal/screen_layout.h"
#include "account/features/login/state_management/login_bloc.h"
#include "account/features/menu/menu_route.h"
#include "config/color_config.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/layouts/items/wla_menu_item.h"
#include "kit/utils/wla_accessible_texts.h"
#include "l10n/generated/l10n.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/core/widgets/app_version_label.h"

#include <QVBoxLayout>

#include <limits>

namespace rododez::account {
namespace {

using internal::svgAsset;

}  // namespace

// Both parameters are moved from, so the body reads args_ and the helpers read context_. Each call
// appends to the same layout, so their order is the order on screen.
SettingsPage::SettingsPage(PageContext context, SettingsRouteArgs args, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), args_(std::move(args)) {
  QVBoxLayout* page =
      internal::pageColumn(this, shell::themeColor(&config::ColorConfig::backgroundColor));
  addHeader(page);
  addEntries(page);
  if (args_.isUserLoggedIn) addLogout(page);
}

void SettingsPage::addHeader(QVBoxLayout* page) {
  shell::AppRouter* router = context_.router;
  header_ = new kit::WlaHeader(
      {.showLeading = false,
       .trailingIcon = svgAsset(QStringLiteral("assets/commons/close_square.svg")),
       .onTrailingTap =
           [router] {
             if (router != nullptr) router->maybePop();
           },
       .title = l10n::S::current().settingsScreen_settingsTitle(),
       .backgroundColor = shell::themeColor(&config::ColorConfig::backgroundColor),
       .trailingName = kit::wlaAccessibleText(kit::WlaAccessibleText::close)});
  page->addWidget(header_);
}

// The entries by where the screen was opened, then the version at the bottom.
void SettingsPage::addEntries(QVBoxLayout* page) {
  const l10n::S& s = l10n::S::current();
  const QString disclosure = svgAsset(QStringLiteral("assets/settings_screen/disclosure.svg"));
  shell::AppRouter* router = context_.router;
  auto* body = new internal::ScaledColumn(QMarginsF(10, 10, 10, 10));
  QVBoxLayout* column = body->column();
  if (args_.isUserLoggedIn) {
    changePin_ = new kit::WlaMenuItem(
        {.leadingIcon = svgAsset(QStringLiteral("assets/settings_screen/change_pin.svg")),
         .title = s.settingsScreen_settingsChangePin(),
         .trailingIcon = disclosure,
         .onTap =
             [router] {
               if (router != nullptr) router->push(ChangePinRoute());
             },
         .showDivider = true});
    column->addWidget(changePin_);
  }
  const bool loggedIn = args_.isUserLoggedIn;
  // The divider depends on the login alone: logged in, the PIN entry has one and help has none;
  // otherwise help has it, even when no factory reset follows.
  help_ = new kit::WlaMenuItem(
      {.leadingIcon = svgAsset(QStringLiteral("assets/settings_screen/help.svg")),
       .title = s.settingsScreen_settingsHelp(),
       .trailingIcon = disclosure,
       .onTap =
           [router, loggedIn] {
             if (router == nullptr) return;
             MenuRouteArgs menu;
             menu.isUserLoggedIn = loggedIn;
             // The menu is opened as outside the login flow, even when args_.isLoginFlow is set
             // here.
             menu.isLoginFlow = false;
             router->push(MenuRoute(menu));
           },
       .showDivider = !args_.isUserLoggedIn});
  column->addWidget(help_);
  if (args_.isLoginFlow) {
    // The handler keeps a weak copy, so a login state machine destroyed while the settings are
    // open reads as null at the tap.
    QPointer<LoginBloc> loginBloc = args_.loginBloc;
    factoryReset_ = new kit::WlaMenuItem(
        {.leadingIcon = svgAsset(QStringLiteral("assets/settings_screen/factory.svg")),
         .title = s.settingsScreen_factoryReset(),
         .subtitle = s.settingsScreen_allAccountsWillDeleted(),
         .trailingIcon = disclosure,
         .onTap =
             [router, loginBloc] {
               // Without the login screen's list there is nothing to reset.
               if (router == nullptr || !loginBloc) return;
               FactoryResetRouteArgs reset;
               reset.loginBloc = loginBloc;
               router->push(FactoryResetRoute(reset));
             },
         .showDivider = false});
    column->addWidget(factoryReset_);
  }
  // The stretch takes the spare height and so keeps the version at the bottom, however few entries
  // stand above it.
  column->addStretch(1);
  version_ = new shell::AppVersionLabel;
  column->addWidget(version_, 0, Qt::AlignHCenter);
  // Stretch factor 1 lets the body grow, which leaves the footer that addLogout appends below it.
  page->addWidget(body, 1);
}

void SettingsPage::addLogout(QVBoxLayout* page) {
  // Weak for the same reason as the login one: once the dashboard's state machine is gone, a tap
  // sends nothing.
  QPointer<DashboardBloc> dashboardBloc = args_.dashboardBloc;
  logout_ = new kit::WlaPrimaryButton(
      {.label = l10n::S::current().settingsScreen_settingsLogout(),
       .backgroundColor = shell::themeColor(&config::ColorConfig::primaryColor),
       .labelColor = QColor(Qt::white),
       .width = std::numeric_limits<double>::infinity(),
       .onTap =
           [dashboardBloc] {
             if (dashboardBloc) dashboardBloc->add(dashboard::LogoutEvent{});
           },
       .clock = context_.clock});
  page->addWidget(new internal::ScreenFooter(logout_));
}

}  // namespace rododez::account
