// Every screen of the management-server variant in every language it offers, and on an English
// desktop, in the running program over the stand-in engine: what the customer reads is words, no
// message key, and no button or entry is blank.

#include "fakes/screen_words.h"
#include "account/account_test_support.h"
#include "account/core/update_hand_over.h"
#include "account/features/activation/ui/activation_page.h"
#include "account/features/dashboard/ui/dashboard_page.h"
#include "account/features/login/ui/login_page.h"
#include "account/features/set_new_pin/ui/set_new_pin_page.h"
#include "account/features/settings/ui/settings_page.h"
#include "account/features/update/state_management/update_bloc.h"
#include "app/transaction_steps.h"
#include "config/feature_config.h"
#include "fakes/event_loop.h"
#include "fakes/kit_enabled.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/wla_password_input_field.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/inputs/wla_text_input_field.h"
#include "kit/inputs/wla_username_dropdown.h"
#include "kit/layouts/items/wla_menu_item.h"
#include "shell/features/welcome/ui/welcome_page.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_status_page.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace rododez::account::testing {
namespace {

using namespace std::chrono_literals;

// logIn types this PIN without choosing a user, so it relies on the login screen having this one
// enrolled user selected. The update prompt takes the name from the same entry.
const QList<std::pair<QString, QString>> kCustomer = {{"alice", "135790"}};

class ScreenWordsTest : public ::testing::Test {
 protected:
  // One running program serves the whole suite, so screens and settings carry over from one step
  // to the next. That is why walkScreens restarts to the login screen before each group of
  // screens.
  static void SetUpTestSuite() { RunningApp::start(kCustomer); }
  static void TearDownTestSuite() { RunningApp::stop(); }

  static RunningApp& app() { return RunningApp::instance(); }

  // Taps past the buttons' tap lock, which runs on the program's clock.
  static void tap(QWidget* widget) {
    // A failed ASSERT leaves only this helper, not the test that called it. The caller notices a
    // tap that did not happen at its next check, mostly a waitForStack for the screen the tap
    // should open.
    ASSERT_NE(widget, nullptr);
    app().clock().advance(1s);
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
  }

  static void expectWords(const QString& screen) {
    settle();
    const QStringList findings = rododez::testing::wordFindings(&app().root());
    // EXPECT rather than ASSERT: a screen with findings is reported under its label and the walk
    // goes on, so one run lists the findings of all the screens it reaches.
    EXPECT_TRUE(findings.isEmpty()) << screen.toStdString() << ":\n"
                                    << findings.join(u'\n').toStdString();
  }

  static void openList() { tap(app().page<LoginPage>()->usernameDropdown()->field()); }
  static void listAction(int row) {
    openList();
    // Row 0 leads to the activation and row 1 to the editing of users. For a row that is not
    // there, value() gives a null pointer, which tap reports as a failure instead of reading past
    // the end of the list.
    tap(app().page<LoginPage>()->usernameDropdown()->actionRows().value(row));
  }
  static void loginSettings() { tap(app().page<LoginPage>()->header()->trailingButton()); }
  static bool logIn() {
    LoginPage* login = app().page<LoginPage>();
    if (login == nullptr) return false;
    QTest::keyClicks(login->pinField()->field(), kCustomer.front().second);
    QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
    // The stack has to be the dashboard alone: a successful login replaces the login page and does
    // not put the dashboard above it.
    return app().waitForStack({"DashboardRoute"});
  }
  static bool waitForPopup() {
    // Waiting for the loading display to go as well means that the popup is read in its final
    // state, not while a request is still running.
    return runUntil([] { return app().popup().has_value() && !app().loadingShown(); });
  }

  // Each screen from the login screen, and each dialog and panel over them.
  static void walkScreens(const QString& language) {
    // Labels a finding with the screen and the desktop's language, such as settings in "fr". On a
    // desktop whose language is not offered, the label names the desktop's language, not the one
    // shown.
    const auto screen = [&language](const char* name) {
      return QStringLiteral("%1 in \"%2\"").arg(QLatin1String(name), language);
    };
    ASSERT_TRUE(app().restartToLogin());
    expectWords(screen("login"));
    openList();
    expectWords(screen("login with the user list open"));

    ASSERT_TRUE(app().restartToLogin());
    // With a user enrolled, a restart ends at the login screen, so the welcome page has to be
    // pushed by hand to be read at all.
    app().navigator().push(new shell::WelcomePage({}), QStringLiteral("WelcomeRoute"));
    expectWords(screen("welcome"));

    ASSERT_TRUE(app().restartToLogin());
    listAction(0);
    ASSERT_TRUE(app().waitForStack({"LoginRoute", "ActivationRoute"}));
    expectWords(screen("activation"));
    auto* activation = app().page<ActivationPage>();
    QTest::keyClicks(activation->usernameField()->lineEdit(), QStringLiteral("DEMO"));
    QTest::keyClicks(activation->activationCodeField()->lineEdit(),
                     QString::fromLatin1(kActivationCode));
    // Return is pressed only after the button has become enabled, which shows that the form has
    // taken in both typed values.
    ASSERT_TRUE(
        runUntil([&] { return rododez::testing::kitEnabled(activation->continueButton()); }));
    QTest::keyClick(activation->activationCodeField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(app().waitForStack({"LoginRoute", "ActivationRoute", "SetNewPinRoute"}))
        << app().navigator().routeNames().join(u',').toStdString();
    expectWords(screen("set PIN"));
    auto* setPin = app().page<SetNewPinPage>();
    // The PINs differ in their last digit, 8 against 9. The button becomes enabled all the same,
    // and the difference is answered by a popup after Return, which is the text to be read here.
    QTest::keyClicks(setPin->newPinField()->field(), QStringLiteral("Demo-2468"));
    QTest::keyClicks(setPin->confirmPinField()->field(), QStringLiteral("Demo-2469"));
    ASSERT_TRUE(runUntil([&] { return rododez::testing::kitEnabled(setPin->activateButton()); }));
    QTest::keyClick(setPin->confirmPinField()->field(), Qt::Key_Return);
    ASSERT_TRUE(waitForPopup());
    expectWords(screen("set PIN's popup for PINs that differ"));

    ASSERT_TRUE(app().restartToLogin());
    listAction(1);
    ASSERT_TRUE(app().waitForStack({"LoginRoute", "EditUserRoute"}));
    expectWords(screen("edit users"));

    ASSERT_TRUE(app().restartToLogin());
    loginSettings();
    ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute"}));
    expectWords(screen("settings"));
    tap(app().page<SettingsPage>()->helpEntry());
    ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute", "MenuRoute"}));
    expectWords(screen("help menu"));

    ASSERT_TRUE(app().restartToLogin());
    loginSettings();
    ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute"}));
    tap(app().page<SettingsPage>()->factoryResetEntry());
    ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute", "FactoryResetRoute"}));
    expectWords(screen("factory reset"));

    ASSERT_TRUE(app().restartToLogin());
    ASSERT_TRUE(logIn());
    expectWords(screen("dashboard"));
    // The settings are read a second time because they are reached from the dashboard here, and
    // the entry for changing the PIN is used on this path.
    tap(app().page<DashboardPage>()->header()->trailingButton());
    ASSERT_TRUE(app().waitForStack({"DashboardRoute", "SettingsRoute"}));
    expectWords(screen("settings from the dashboard"));
    tap(app().page<SettingsPage>()->changePinEntry());
    ASSERT_TRUE(app().waitForStack({"DashboardRoute", "SettingsRoute", "ChangePinRoute"}));
    expectWords(screen("change PIN"));

    // The update prompt over the dashboard, as a login hands it over.
    ASSERT_TRUE(app().restartToLogin());
    ASSERT_TRUE(logIn());
    // The engine gets its update information before the prompt is raised. The remaining time of
    // 86400 seconds is 24 hours.
    control({{"command", "setUpdateInformation"},
             {"status", 1},
             {"remainingSeconds", 86400},
             {"downloadUrl", "https://127.0.0.1:9/RododezSetup.exe"}});
    for (const bool necessary : {false, true}) {
      app().root().providers().read<UpdateBloc>()->add(ShowUpdatePopEvent{
          necessary, bridge::UserIdModel{kCustomer.front().first, QString::fromLatin1(kTenant)},
          [](bool) {}, false});
      ASSERT_TRUE(waitForPopup());
      expectWords(screen(necessary ? "update necessary" : "update available"));
      // The restart and new login clear away the prompt just read. The second prompt then opens
      // over a plain dashboard, and after the last round the payment steps below find one too.
      ASSERT_TRUE(app().restartToLogin());
      ASSERT_TRUE(logIn());
    }

    // A payment pushed to the dashboard, and its result.
    auto* listener = app().root().findChild<transactions::TransactionListener*>();
    ASSERT_NE(listener, nullptr);
    // The payment is pushed only once the listener's bloc is open. The program runs on a clock the
    // test drives, so the wait has to move it on, 10 ms at a time.
    ASSERT_TRUE(rododez::testing::runUntilAdvancing(app().clock(), 10ms,
                                                    [&] { return listener->tmsBloc().isOpen(); }));
    rododez::testing::TransactionSteps steps(app().root(), *listener, app().clock());
    auto* payment = steps.push(QString::fromLatin1(rododez::testing::kPaymentText), 60);
    ASSERT_NE(payment, nullptr);
    expectWords(screen("payment"));
    tap(payment->declineButton());
    auto* declined = steps.resultPage();
    ASSERT_NE(declined, nullptr);
    expectWords(screen("payment declined"));
    tap(declined->button());
    ASSERT_TRUE(steps.backOnDashboard());
  }
};

TEST_F(ScreenWordsTest, EveryScreenReadsAsWordsInEachLanguageOfferedAndOnAnEnglishDesktop) {
  const config::Localization& localization = config::FeatureConfig::instance().localization;
  // Then a desktop in English, which the variant may not offer.
  QStringList desktops = localization.supportedLanguages;
  // If the variant does offer English, it is in the list twice and is walked twice, which costs
  // time but changes no result.
  desktops << QStringLiteral("en");
  for (const QString& desktop : desktops) {
    // With de and fr offered and de as the default, the desktops are de, fr and en, and the
    // languages expected on screen are de, fr and de.
    const QString shown =
        localization.supportedLanguages.contains(desktop) ? desktop : localization.defaultLanguage;
    ASSERT_EQ(useDesktopLanguage(app().root(), desktop), shown);
    // A failed ASSERT inside walkScreens ends the walk for this desktop only; the loop then goes
    // on with the next one.
    walkScreens(desktop);
    // The walk ends back on the dashboard after the declined payment, so that is the screen in the
    // picture.
    if (desktop == QStringLiteral("fr")) app().saveScreenshot("words_dashboard_fr");
  }
}

}  // namespace
}  // namespace rododez::account::testing
