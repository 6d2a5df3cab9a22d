// Every route of the management-server variant's route table brought on top the way the program
// brings it (pushed, replacing the stack, shown again once the routes over it went): after each
// change of the stack the focus is on the route on top, never on a header's icon, and a page
// that opens for typing (or with one button) starts with the focus there.

#include "account/account_test_support.h"
#include "account/features/activation/activation_route.h"
#include "account/features/activation/ui/activation_page.h"
#include "account/features/change_pin/ui/change_pin_page.h"
#include "account/features/dashboard/ui/dashboard_page.h"
#include "account/features/edit_user/ui/edit_user_page.h"
#include "account/features/factory_reset/ui/factory_reset_page.h"
#include "account/features/login/ui/login_page.h"
#include "account/features/set_new_pin/ui/set_new_pin_page.h"
#include "account/features/settings/ui/settings_page.h"
#include "fakes/route_focus_watch.h"
#include "kit/buttons/wla_icon_button.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/wla_password_input_field.h"
#include "kit/inputs/wla_pin_code_field.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/inputs/wla_text_input_field.h"
#include "kit/inputs/wla_username_dropdown.h"
#include "kit/layouts/items/wla_menu_item.h"
#include "kit/utils/tap_lock.h"
#include "shell/features/splash/ui/splash_page.h"
#include "shell/features/welcome/ui/welcome_page.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

// A namespace of its own: its file-local names share a unit with other tests of its program.
namespace rododez::account::testing::route_focus_walk {
namespace {

using rododez::testing::focusName;

const QList<std::pair<QString, QString>> kEnrolled = {{"ALICE", "Start-2468"}};
// Routes of the table this walk does not bring on top, and why.
const QStringList kLeftOut = {
    "HomeRoute",    // the identity-provider variant's page
    "TrelluRoute",  // needs the onboarding server: walked in onboarding_e2e_test
};

bool isHeaderIcon(const QWidget* widget) {
  for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
    if (dynamic_cast<const kit::WlaHeader*>(at) != nullptr) return true;
  }
  return false;
}

class RouteFocusWalkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RunningApp::start(kEnrolled); }
  static void TearDownTestSuite() { RunningApp::stop(); }

  static RunningApp& app() { return RunningApp::instance(); }
  static shell::AppRouter& router() {
    return *framework::ServiceRegistry::instance().get<shell::AppRouter>();
  }

  // A tap, past the buttons' tap lock: it leaves the focus where it was, as a tap on the kit's
  // controls does.
  static void tap(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    app().clock().advance(kit::TapLock::kLockTime);
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
  }
  static void escape() {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused != nullptr ? focused : app().root().window(), Qt::Key_Escape);
    settle();
  }
  static bool stack(const QStringList& names) { return app().waitForStack(names); }

  // Where the page on top starts: `expected`, or the page itself when null.
  static void expectStart(const char* route, QWidget* expected) {
    const QPointer<QWidget> start =
        expected != nullptr ? expected : app().navigator().currentWidget();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), start.data())
        << route << ": the focus is on " << focusName(QApplication::focusWidget()).toStdString()
        << ", not on " << focusName(start).toStdString() << " ("
        << app().navigator().routeNames().join(u',').toStdString() << ")";
  }
};

TEST_F(RouteFocusWalkTest, EveryRouteStartsWithTheFocusWhereItPutsItNeverOnAHeadersIcon) {
  useDesktopLanguage(app().root(), QStringLiteral("de"));
  control({{"command", "setActivationCode"}, {"code", kActivationCode}});
  rododez::testing::RouteFocusWatch watch(app().navigator(), isHeaderIcon);

  // The login after a restart (the whole stack replaced), its settings, help and factory reset
  // (pushed, each left with Escape).
  ASSERT_TRUE(app().restartToLogin());
  LoginPage* login = app().page<LoginPage>();
  expectStart("LoginRoute", login->pinField()->field());
  tap(login->header()->trailingButton());
  ASSERT_TRUE(stack({"LoginRoute", "SettingsRoute"}));
  expectStart("SettingsRoute", nullptr);
  tap(app().page<SettingsPage>()->helpEntry());
  ASSERT_TRUE(stack({"LoginRoute", "SettingsRoute", "MenuRoute"}));
  expectStart("MenuRoute", nullptr);
  escape();
  ASSERT_TRUE(stack({"LoginRoute", "SettingsRoute"}));
  tap(app().page<SettingsPage>()->factoryResetEntry());
  ASSERT_TRUE(stack({"LoginRoute", "SettingsRoute", "FactoryResetRoute"}));
  expectStart("FactoryResetRoute", nullptr);
  escape();
  escape();
  ASSERT_TRUE(stack({"LoginRoute"}));
  expectStart("LoginRoute shown again", login->pinField()->field());

  // The user list's two actions: editing the users, and a new account's activation and PIN.
  tap(login->usernameDropdown()->field());
  tap(login->usernameDropdown()->actionRows().value(1));
  ASSERT_TRUE(stack({"LoginRoute", "EditUserRoute"}));
  expectStart("EditUserRoute", nullptr);
  tap(app().page<EditUserPage>()->header()->trailingButton());
  ASSERT_TRUE(stack({"LoginRoute"}));
  // Closed, the user list's page shows the login again for the users left.
  login = app().page<LoginPage>();
  expectStart("LoginRoute after the user list's page", login->pinField()->field());
  tap(login->usernameDropdown()->field());
  tap(login->usernameDropdown()->actionRows().value(0));
  ASSERT_TRUE(stack({"LoginRoute", "ActivationRoute"}));
  ActivationPage* activation = app().page<ActivationPage>();
  expectStart("ActivationRoute", activation->usernameField()->lineEdit());
  QTest::keyClicks(activation->usernameField()->lineEdit(), QStringLiteral("DORA"));
  QTest::keyClicks(activation->activationCodeField()->lineEdit(), kActivationCode);
  ASSERT_TRUE(runUntil([&] { return activation->continueButton()->isEnabled(); }));
  tap(activation->continueButton());
  ASSERT_TRUE(stack({"LoginRoute", "ActivationRoute", "SetNewPinRoute"}));
  SetNewPinPage* setPin = app().page<SetNewPinPage>();
  expectStart("SetNewPinRoute", setPin->newPinField()->field());
  tap(setPin->header()->leadingButton());
  ASSERT_TRUE(stack({"LoginRoute", "ActivationRoute"}));
  // Back from the PIN page, the activation page empties its code field and puts the focus there.
  expectStart("ActivationRoute shown again", activation->activationCodeField()->lineEdit());
  tap(activation->header()->trailingButton());
  ASSERT_TRUE(stack({"LoginRoute"}));
  expectStart("LoginRoute after the activation", login->pinField()->field());

  // The dashboard (the whole stack replaced), its settings and PIN change, and the page that
  // confirms a sent transaction number.
  QTest::keyClicks(login->pinField()->field(), kEnrolled.front().second);
  QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
  ASSERT_TRUE(stack({"DashboardRoute"}));
  DashboardPage* dashboard = app().page<DashboardPage>();
  expectStart("DashboardRoute", dashboard->codeField()->lineEdit());
  tap(dashboard->header()->trailingButton());
  ASSERT_TRUE(stack({"DashboardRoute", "SettingsRoute"}));
  tap(app().page<SettingsPage>()->changePinEntry());
  ASSERT_TRUE(stack({"DashboardRoute", "SettingsRoute", "ChangePinRoute"}));
  expectStart("ChangePinRoute", app().page<ChangePinPage>()->currentPinField()->field());
  escape();
  escape();
  ASSERT_TRUE(stack({"DashboardRoute"}));
  QTest::keyClicks(dashboard->codeField()->lineEdit(), QStringLiteral("QW12ER"));
  ASSERT_TRUE(runUntil([&] { return dashboard->sendButton()->isEnabled(); }));
  tap(dashboard->sendButton());
  ASSERT_TRUE(stack({"DashboardRoute", "SendTransactionStatusRoute"}));
  auto* status = dynamic_cast<SendTransactionStatusPage*>(app().navigator().currentWidget());
  ASSERT_NE(status, nullptr);
  expectStart("SendTransactionStatusRoute", status->button());
  QTest::keyClick(status->button(), Qt::Key_Return);
  ASSERT_TRUE(stack({"DashboardRoute"}));
  expectStart("DashboardRoute shown again", dashboard->codeField()->lineEdit());

  // The welcome page, whose one button leads to the activation page in its place.
  ASSERT_TRUE(app().restartToLogin());
  router().replaceAll({shell::WelcomeRoute()});
  ASSERT_TRUE(stack({"WelcomeRoute"}));
  auto* welcome = widgetOf<shell::WelcomeGetStartedButton>(app().navigator().currentWidget());
  ASSERT_NE(welcome, nullptr);
  expectStart("WelcomeRoute", welcome->button());
  tap(welcome->button());
  ASSERT_TRUE(stack({"ActivationRoute"}));
  expectStart("ActivationRoute in the welcome page's place",
              app().page<ActivationPage>()->usernameField()->lineEdit());

  // The splash page with a restart that failed, in place of every route.
  app().root().showRestartFailure(QStringLiteral("The engine did not start."));
  ASSERT_TRUE(stack({"SplashRoute"}));
  expectStart("SplashRoute", nullptr);
  ASSERT_TRUE(app().restartToLogin());

  EXPECT_TRUE(watch.findings().isEmpty()) << watch.findings().join(u'\n').toStdString();
  for (const auto& route : router().routes()) {
    if (kLeftOut.contains(route.name)) continue;
    EXPECT_TRUE(watch.routesOnTop().contains(route.name))
        << route.name.toStdString() << " was never brought on top";
  }
  std::cout << "[ routes   ] " << watch.changes() << " changes of the stack, "
            << watch.routesOnTop().size() << " routes on top" << std::endl;
}

}  // namespace
}  // namespace rododez::account::testing::route_focus_walk
