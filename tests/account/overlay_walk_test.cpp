// Every overlay of the management-server variant, opened in the running program over the stand-in
// engine on the screens it lies over, and every other view that covers the window (the offline
// screen, the splash page after a failed restart): Tab and Shift+Tab go round its own controls and
// never reach the screen below, and when it closes the focus is back where it was.

#include "fakes/overlay_walk.h"
#include "account/account_test_support.h"
#include "account/features/activation/ui/activation_page.h"
#include "account/features/dashboard/ui/dashboard_page.h"
#include "account/features/login/ui/login_page.h"
#include "account/features/set_new_pin/ui/activation_success_page.h"
#include "account/features/set_new_pin/ui/set_new_pin_page.h"
#include "account/features/update/state_management/update_bloc.h"
#include "app/transaction_steps.h"
#include "fakes/event_loop.h"
#include "fakes/focus_ring.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/wla_pin_code_field.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/inputs/wla_text_input_field.h"
#include "kit/inputs/wla_username_dropdown.h"
#include "platform/broadcast.h"
#include "shell/features/loading_indicator/services/loading_indicator_service.h"
#include "shell/features/loading_indicator/state_management/loading_indicator_bloc.h"
#include "shell/features/network_connectivity/network_connectivity_handler.h"
#include "shell/features/popup/state_management/popup_bloc.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_status_page.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

// A namespace of its own: its file-local names share a unit with other tests of its program.
namespace rododez::account::testing::overlay_walk {
namespace {

using namespace std::chrono_literals;
using rododez::testing::focusName;
using rododez::testing::holdsTheKeyboard;

const QList<std::pair<QString, QString>> kCustomer = {{"alice", "135790"}};

class OverlayWalkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RunningApp::start(kCustomer);
    // The success panel in its place at once, for its picture.
    ActivationSuccessRoute::setTransitionDuration(0);
  }
  static void TearDownTestSuite() { RunningApp::stop(); }

  static RunningApp& app() { return RunningApp::instance(); }
  static QWidget* top() { return app().navigator().currentWidget(); }

  static void tap(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    app().clock().advance(1s);
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
  }
  static void key(Qt::Key pressed) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused != nullptr ? focused : static_cast<QWidget*>(&app().root()), pressed);
    settle();
  }
  static bool logIn() {
    LoginPage* login = app().page<LoginPage>();
    if (login == nullptr) return false;
    QTest::keyClicks(login->pinField()->field(), kCustomer.front().second);
    QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
    return app().waitForStack({"DashboardRoute"});
  }
  static bool loadingDialogOnTop() {
    return shell::LoadingIndicatorService::isLoadingDialog(top());
  }
  static bool waitForPopup() {
    return runUntil([] { return app().popup().has_value() && !app().loadingShown(); });
  }

  // The login screen alone, with the focus on its PIN field.
  static QWidget* loginWithFocus() {
    if (!app().restartToLogin()) return nullptr;
    QWidget* field = app().page<LoginPage>()->pinField()->field();
    field->setFocus(Qt::TabFocusReason);
    settle();
    return QApplication::focusWidget() == field ? field : nullptr;
  }

  static void expectFocusBack(QWidget* before, const QString& overlay) {
    EXPECT_EQ(QApplication::focusWidget(), before)
        << overlay.toStdString() << ": after it closed the focus is on "
        << focusName(QApplication::focusWidget()).toStdString() << ", not on "
        << focusName(before).toStdString();
  }
};

TEST_F(OverlayWalkTest, EveryOverlayHoldsTheKeyboardAndHandsTheFocusBack) {
  // On a desktop in the variant's first language, so the walks name the controls by their words.
  useDesktopLanguage(app().root(), QStringLiteral("de"));
  // The root view's popups, one to three buttons, over the login screen.
  struct PopupCase {
    const char* name;
    shell::PopupEvent event;
    int closedBy;        // the button pressed last
    QString startsOn{};  // the button Return answers, where it opens; none: it answers none
  };
  const PopupCase popups[] = {
      {"popup with one button", shell::ShowSingleButtonPopupEvent{"Title", "Message", {}}, 0,
       QStringLiteral("OK")},
      {"popup with two buttons",
       shell::ShowDoubleButtonPopupEvent{"Title", "Message", {}, "Remove", "Cancel"}, 0},
      {"popup with three buttons",
       // Its buttons leave the closing to their callbacks, as the update prompt's do.
       shell::ShowTripleButtonPopupEvent{"Title",
                                         "Message",
                                         [] { RunningApp::instance().navigator().pop(); },
                                         "Update",
                                         {},
                                         "Later",
                                         {},
                                         "Info"},
       1},
  };
  for (const PopupCase& c : popups) {
    QWidget* before = loginWithFocus();
    ASSERT_NE(before, nullptr);
    app().root().popupBloc().add(c.event);
    ASSERT_TRUE(waitForPopup());
    if (!c.startsOn.isEmpty()) {
      EXPECT_TRUE(
          rododez::testing::opensOnItsControl(top(), QString::fromLatin1(c.name), c.startsOn));
      app().saveScreenshot("popup_opened_on_its_button");
    }
    EXPECT_TRUE(holdsTheKeyboard(top(), QString::fromLatin1(c.name)));
    app().clock().advance(1s);
    app().pressPopupButton(c.closedBy);
    ASSERT_TRUE(runUntil([] { return !app().popup().has_value(); }));
    expectFocusBack(before, QString::fromLatin1(c.name));
  }

  // The loading dialogs: nothing inside them takes the focus, and no key gets past them.
  {
    QWidget* before = loginWithFocus();
    ASSERT_NE(before, nullptr);
    app().root().loadingIndicatorBloc().add(shell::ShowLoadingIndicatorEvent{"Title", "Text"});
    ASSERT_TRUE(runUntil(loadingDialogOnTop));
    EXPECT_TRUE(holdsTheKeyboard(top(), QStringLiteral("loading dialog")));
    for (const Qt::Key pressed : {Qt::Key_Return, Qt::Key_Space, Qt::Key_5}) key(pressed);
    EXPECT_TRUE(app().page<LoginPage>()->pinField()->heldCharacters().isEmpty());
    app().root().loadingIndicatorBloc().add(shell::HideLoadingIndicatorEvent{});
    ASSERT_TRUE(runUntil([] { return !loadingDialogOnTop(); }));
    expectFocusBack(before, QStringLiteral("loading dialog"));

    auto progress = std::make_shared<platform::Broadcast<double>>();
    app().root().loadingIndicatorBloc().add(
        shell::ShowLoadingProgressIndicatorEvent{"Title", "Text", progress});
    ASSERT_TRUE(runUntil(loadingDialogOnTop));
    progress->add(40);
    settle();
    EXPECT_TRUE(holdsTheKeyboard(top(), QStringLiteral("loading dialog with progress")));
    app().root().loadingIndicatorBloc().add(shell::HideLoadingIndicatorEvent{});
    ASSERT_TRUE(runUntil([] { return !loadingDialogOnTop(); }));
    expectFocusBack(before, QStringLiteral("loading dialog with progress"));
  }

  // The update prompt over the dashboard, as a login hands it over: available and necessary.
  for (const bool necessary : {false, true}) {
    ASSERT_TRUE(app().restartToLogin());
    ASSERT_TRUE(logIn());
    control({{"command", "setUpdateInformation"},
             {"status", 1},
             {"remainingSeconds", 86400},
             {"downloadUrl", "https://127.0.0.1:9/RododezSetup.exe"}});
    app().root().providers().read<UpdateBloc>()->add(ShowUpdatePopEvent{
        necessary, bridge::UserIdModel{kCustomer.front().first, QString::fromLatin1(kTenant)},
        [](bool) {}, false});
    ASSERT_TRUE(waitForPopup());
    EXPECT_TRUE(holdsTheKeyboard(top(), necessary ? QStringLiteral("update necessary")
                                                  : QStringLiteral("update available")));
  }

  // A payment pushed to the dashboard (the variant's bottom sheet), and its result.
  ASSERT_TRUE(app().restartToLogin());
  ASSERT_TRUE(logIn());
  auto* listener = app().root().findChild<transactions::TransactionListener*>();
  ASSERT_NE(listener, nullptr);
  ASSERT_TRUE(rododez::testing::runUntilAdvancing(app().clock(), 10ms,
                                                  [&] { return listener->tmsBloc().isOpen(); }));
  QWidget* before = app().page<DashboardPage>()->header()->trailingButton();
  before->setFocus(Qt::TabFocusReason);
  settle();
  ASSERT_EQ(QApplication::focusWidget(), before);
  rododez::testing::TransactionSteps steps(app().root(), *listener, app().clock());
  auto* payment = steps.push(QString::fromLatin1(rododez::testing::kPaymentText), 60);
  ASSERT_NE(payment, nullptr);
  EXPECT_TRUE(holdsTheKeyboard(top(), QStringLiteral("payment panel (bottom sheet)")));
  // Where the walk left the focus, its ring shows on the panel, not on the dashboard below.
  app().saveScreenshot("overlay_walk_payment_sheet");
  tap(payment->declineButton());
  auto* declined = steps.resultPage();
  ASSERT_NE(declined, nullptr);
  EXPECT_TRUE(holdsTheKeyboard(top(), QStringLiteral("payment result (bottom sheet)")));
  tap(declined->button());
  ASSERT_TRUE(steps.backOnDashboard());
  expectFocusBack(before, QStringLiteral("payment panel (bottom sheet)"));

  // The offline screen, in the navigator's place over the dashboard: it holds the keyboard while
  // the connection is lost, and then the focus is back on the icon the customer put it on; not on
  // logout, which it never returns to: where the dashboard starts.
  for (const bool onLogout : {false, true}) {
    ASSERT_TRUE(app().restartToLogin());
    ASSERT_TRUE(logIn());
    auto* dashboard = app().page<DashboardPage>();
    QWidget* icon =
        onLogout ? dashboard->header()->leadingButton() : dashboard->header()->trailingButton();
    ASSERT_TRUE(rododez::testing::tabTo(icon));
    control({{"command", "postConnectionState"}, {"state", 6}});
    ASSERT_TRUE(runUntil([] { return app().root().networkHandler().showsOfflineView(); }));
    EXPECT_TRUE(holdsTheKeyboard(app().root().networkHandler().offlineView(),
                                 QStringLiteral("offline screen")));
    control({{"command", "postConnectionState"}, {"state", 0}});
    ASSERT_TRUE(runUntil([] { return !app().root().networkHandler().showsOfflineView(); }));
    expectFocusBack(onLogout ? static_cast<QWidget*>(dashboard->codeField()->lineEdit()) : icon,
                    QStringLiteral("offline screen"));
  }
  // Withdrawn by the engine's login prompt, which replaces the stack meanwhile: the focus goes to
  // where the login page starts, its PIN field.
  ASSERT_TRUE(rododez::testing::tabTo(app().page<DashboardPage>()->header()->leadingButton()));
  control({{"command", "postConnectionState"}, {"state", 6}});
  ASSERT_TRUE(runUntil([] { return app().root().networkHandler().showsOfflineView(); }));
  control({{"command", "postLoginPrompt"}});
  ASSERT_TRUE(app().waitForStack({"LoginRoute"}));
  ASSERT_FALSE(app().root().networkHandler().showsOfflineView());
  expectFocusBack(app().page<LoginPage>()->pinField()->field(),
                  QStringLiteral("offline screen withdrawn by a login prompt"));

  // The splash page, in place of every route once a restart of the engine failed: the focus is
  // on it, and Tab goes round its way out (Retry, Close).
  app().root().showRestartFailure(QStringLiteral("The engine did not start."));
  ASSERT_TRUE(app().waitForStack({"SplashRoute"}));
  EXPECT_EQ(QApplication::focusWidget(), top())
      << focusName(QApplication::focusWidget()).toStdString();
  EXPECT_TRUE(holdsTheKeyboard(top(), QStringLiteral("splash page after a failed restart")));

  // The set-new-PIN page's popup for PINs that differ; its OK hands the focus to the new PIN, as
  // the page asks once the popup has come.
  ASSERT_TRUE(app().restartToLogin());
  tap(app().page<LoginPage>()->usernameDropdown()->field());
  tap(app().page<LoginPage>()->usernameDropdown()->actionRows().value(0));
  ASSERT_TRUE(app().waitForStack({"LoginRoute", "ActivationRoute"}));
  auto* activation = app().page<ActivationPage>();
  QTest::keyClicks(activation->usernameField()->lineEdit(), QStringLiteral("DORA"));
  QTest::keyClicks(activation->activationCodeField()->lineEdit(),
                   QString::fromLatin1(kActivationCode));
  ASSERT_TRUE(runUntil([&] { return activation->continueButton()->isEnabled(); }));
  QTest::keyClick(activation->activationCodeField()->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(app().waitForStack({"LoginRoute", "ActivationRoute", "SetNewPinRoute"}));
  auto* setPin = app().page<SetNewPinPage>();
  QTest::keyClicks(setPin->newPinField()->field(), QStringLiteral("Demo-2468"));
  QTest::keyClicks(setPin->confirmPinField()->field(), QStringLiteral("Demo-2469"));
  ASSERT_TRUE(runUntil([&] { return setPin->activateButton()->isEnabled(); }));
  QTest::keyClick(setPin->confirmPinField()->field(), Qt::Key_Return);
  ASSERT_TRUE(waitForPopup());
  EXPECT_TRUE(rododez::testing::opensOnItsControl(
      top(), QStringLiteral("set new PIN: popup for PINs that differ"), QStringLiteral("OK")));
  EXPECT_TRUE(holdsTheKeyboard(top(), QStringLiteral("set new PIN: popup for PINs that differ")));
  key(Qt::Key_Return);
  ASSERT_TRUE(runUntil([] { return !app().popup().has_value(); }));
  expectFocusBack(setPin->newPinField()->field(), QStringLiteral("popup for PINs that differ"));

  // The activation success panel over the set-new-PIN page; its button leads to the dashboard.
  control({{"command", "setActivationCode"}, {"code", kActivationCode}});
  QTest::keyClicks(setPin->newPinField()->field(), QStringLiteral("Demo-2468"));
  QTest::keyClicks(setPin->confirmPinField()->field(), QStringLiteral("Demo-2468"));
  ASSERT_TRUE(runUntil([&] { return setPin->activateButton()->isEnabled(); }));
  app().clock().advance(1s);
  QTest::keyClick(setPin->confirmPinField()->field(), Qt::Key_Return);
  ASSERT_TRUE(runUntil([] {
    return dynamic_cast<ActivationSuccessRoute*>(top()) != nullptr && !app().loadingShown();
  })) << app().navigator().routeNames().join(u',').toStdString()
      << " " << (app().popup() ? app().popup()->message.toStdString() : std::string());
  EXPECT_TRUE(holdsTheKeyboard(top(), QStringLiteral("activation success panel")));
  app().saveScreenshot("overlay_walk_activation_success");
  app().clock().advance(1s);
  key(Qt::Key_Return);
  ASSERT_TRUE(app().waitForStack({"DashboardRoute"}))
      << app().navigator().routeNames().join(u',').toStdString() << " "
      << focusName(QApplication::focusWidget()).toStdString();
}

}  // namespace
}  // namespace rododez::account::testing::overlay_walk
