// The login screen of the running program, driven through its real widgets offscreen against the
// stand-in engine with two enrolled users.

#include "account/account_test_support.h"
#include "account/features/login/ui/login_page.h"
#include "bridge/api/object_converter/qv_event.h"
#include "bridge/transport_fixture.h"
#include "config/app_version_config.h"
#include "core_login_objects.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/inputs/wla_text_input_field.h"
#include "kit/inputs/wla_username_dropdown.h"
#include "kit/texts/wla_text_view.h"
#include "platform/task_allocator.h"
#include "shell/core/widgets/dialog_route.h"
#include "shell/features/splash/ui/splash_page.h"
#include "shell/features/time_out/time_out_bloc.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

namespace rododez::account::testing {
namespace {

// Both PINs are six digits long, and the test that types Alice's expects exactly six characters in
// the field. Tests that log in as whoever is preselected choose between the two by the selected
// user's id, so a changed value here has to match what the suite enrols.
constexpr const char* kAlicePin = "135790";
constexpr const char* kBobPin = "246801";

// A serialised login result, as the engine would send it.
QByteArray loginResultBytes(int status, const QString& userId, int retryCounter, int retryDelay) {
  events::LoginResultEventT event;
  // The status comes in as a plain number, so the case tables can hold the engine's own codes. The
  // cast checks no range: a number outside the enum is packed as it is.
  event.status = static_cast<schema::StatusType>(status);
  events::UserIdentifierT user;
  user.tenantId = std::string(kTenant);
  user.userId = userId.toStdString();
  event.user = user;
  event.retryCounter = retryCounter;
  event.retryDelay = retryDelay;
  return rododez::testing::packEvent(event);
}

// Makes the engine answer the login request, 27, with event 53 carrying the packed result. The
// bytes travel inside a JSON command, hence the base64 text. It has to be called before the PIN is
// submitted. The typed PIN does not decide the outcome then, which is why the callers type an
// arbitrary 999999.
void scriptLoginResult(int status, const QString& userId, int retryCounter, int retryDelay) {
  scriptReply(
      {{"requestId", 27},
       {"replyEventId", 53},
       {"bytes", QString::fromLatin1(
                     loginResultBytes(status, userId, retryCounter, retryDelay).toBase64())}});
}

// One running program serves the whole suite, so whatever a test does to the engine or the user
// order carries over to the next. SetUp brings back the screen, the language and the records, but
// not who logged in last. Tests therefore read the selected user from the page's state instead of
// assuming Bob.
class LoginTest : public ::testing::Test {
 protected:
  // The order of enrolment matters: the user enrolled last is the one the login screen preselects
  // at first, and the first test expects Bob there.
  static void SetUpTestSuite() { RunningApp::start({{"alice", kAlicePin}, {"bob", kBobPin}}); }
  static void TearDownTestSuite() { RunningApp::stop(); }

  void SetUp() override {
    useLanguage("en");
    // One test switches the account engine off. Switching it on again here covers the case where
    // that test stopped at a failed assertion before its own clean-up.
    control({{"command", "setAccountEngine"}, {"enabled", true}});
    // Scripts go before the possible restart below, so that a reply left over from an earlier
    // test, such as the scripted error for request 47, cannot answer that restart.
    control({{"command", "clearScripts"}});
    // A restart is made just where it is needed: when the stack is anything but the login page
    // alone, or when a popup still lies over it.
    if (app().navigator().routeNames() != QStringList{"LoginRoute"} || app().popup()) {
      ASSERT_TRUE(app().restartToLogin());
    }
    // Comes last, so that requests sent by the restart above are not taken by requested() for the
    // test's own.
    control({{"command", "clearRecords"}});
  }

  void TearDown() override { control({{"command", "clearScripts"}}); }

  static RunningApp& app() { return RunningApp::instance(); }
  // Looks the page up anew at each call. A pointer kept from before an engine restart may belong
  // to a page that is gone, so tests ask again afterwards, and those that wait through a restart
  // check for null first.
  static LoginPage* page() { return app().page<LoginPage>(); }

  // Keys are added to what the field already holds; nothing is cleared first. A failed ASSERT here
  // leaves just this helper, not the test that called it, so the test goes on after a null page.
  static void typePin(const QString& pin) {
    LoginPage* login = page();
    ASSERT_NE(login, nullptr);
    QTest::keyClicks(login->pinField()->field(), pin);
    settle();
  }
  // Returns once the pending events are handled, which need not be when the engine has answered.
  // Callers wait for the outcome with runUntil or waitForStack. The login page must be shown,
  // since page() is used without a check.
  static void submitWithEnter() {
    QTest::keyClick(page()->pinField()->field(), Qt::Key_Return);
    settle();
  }
};

// Holds as long as nobody has logged in since the suite started: a login moves its user to the
// front of the list, as the next test shows with Alice.
TEST_F(LoginTest, TheProgramGoesFromTheSplashToTheLoginWithTheLatestUserFirst) {
  const auto& history = app().stackHistory();
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.front(), QStringList{"SplashRoute"});
  EXPECT_EQ(app().navigator().routeNames(), QStringList{"LoginRoute"});
  LoginPage* login = page();
  ASSERT_NE(login, nullptr);
  // Bob was enrolled last, so the engine's "latestUser" names him.
  QStringList listed;
  for (const auto& user : login->bloc().state().usersList) listed.append(user->userId);
  EXPECT_EQ(listed, (QStringList{"bob", "alice"}));
  EXPECT_EQ(login->usernameDropdown()->controller()->text(), "bob");
  EXPECT_EQ(login->bloc().state().selectedUser.userId, "bob");
  EXPECT_EQ(login->bloc().state().selectedUser.tenantId, kTenant);
  EXPECT_TRUE(login->loginButton()->isDisabled());
  EXPECT_FALSE(login->updateNecessaryWarning()->isVisible());
  app().saveScreenshot("login");
  useLanguage("de");
  // The restart builds the login screen afresh in German for the second screenshot. The next SetUp
  // puts English back.
  ASSERT_TRUE(app().restartToLogin());
  app().saveScreenshot("login_de");
}

TEST_F(LoginTest, TheRightPinOfTheChosenUserReachesTheDashboard) {
  LoginPage* login = page();
  // An empty PIN sends nothing, by button or by Enter.
  submitWithEnter();
  QTest::mouseClick(login->loginButton(), Qt::LeftButton);
  // Before a check that something did not happen, the program gets time to do it. Without the
  // drain a request sent a little later would slip past the check.
  drain();
  EXPECT_FALSE(requested(27));

  // Alice is picked from the list.
  QTest::mouseClick(login->usernameDropdown()->field(), Qt::LeftButton);
  settle();
  ASSERT_NE(login->usernameDropdown()->panel(), nullptr);
  app().saveScreenshot("login_dropdown_open");
  const QList<QWidget*> rows = login->usernameDropdown()->userRows();
  ASSERT_EQ(rows.size(), 2);
  // Rows stand in the order of the user list. With Bob first, row 1 is Alice, so the click has to
  // change the selection and cannot pass by leaving the default alone.
  QTest::mouseClick(rows.at(1), Qt::LeftButton);
  settle();
  EXPECT_EQ(login->usernameDropdown()->controller()->text(), "alice");
  EXPECT_EQ(login->bloc().state().selectedUser.userId, "alice");

  typePin(kAlicePin);
  EXPECT_FALSE(login->loginButton()->isDisabled());
  // The visible text has one character for each typed digit, six here, but differs from the PIN
  // itself. A test that needs the real input has to look at heldCharacters() or safePin, not at
  // the field's text.
  EXPECT_EQ(login->pinField()->field()->text().size(), 6);
  EXPECT_NE(login->pinField()->field()->text(), kAlicePin) << "the field shows decoys only";
  QTest::mouseClick(login->loginButton(), Qt::LeftButton);
  ASSERT_TRUE(app().waitForStack({"DashboardRoute"}));
  EXPECT_FALSE(app().loadingShown());
  EXPECT_FALSE(requested(1)) << "a successful login cancels nothing";
  // Asks the engine and not the screen who is logged in. This proves that the picked user was
  // sent, since a dashboard alone would also appear for the preselected one.
  EXPECT_EQ(control({{"command", "engineState"}})
                .value("loggedInUser")
                .toObject()
                .value("userId")
                .toString(),
            "alice");

  // The next start lists alice first.
  ASSERT_TRUE(app().restartToLogin());
  EXPECT_EQ(page()->bloc().state().usersList.front()->userId, "alice");
  EXPECT_EQ(page()->usernameDropdown()->controller()->text(), "alice");
}

TEST_F(LoginTest, KeyboardAloneLogsIn) {
  LoginPage* login = page();
  // Dropping the focus first makes the walk start from nowhere, so the test cannot pass merely
  // because the PIN field was focused from the beginning.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  settle();
  QWidget* target = login->pinField()->field();
  // Tabs on until the PIN field has the focus, at most 12 times, so a broken tab order ends in the
  // assertion below instead of an endless loop. While nothing has the focus, the key goes to the
  // root view.
  for (int i = 0; i < 12 && QApplication::focusWidget() != target; ++i) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused != nullptr ? focused : static_cast<QWidget*>(&app().root()),
                    Qt::Key_Tab);
    settle();
  }
  ASSERT_EQ(QApplication::focusWidget(), target);
  // Who is preselected depends on the tests before: Bob after a fresh start, Alice once she has
  // logged in last. The PIN has to follow.
  const QString pin = login->bloc().state().selectedUser.userId == "alice" ? kAlicePin : kBobPin;
  QTest::keyClicks(QApplication::focusWidget(), pin);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(app().waitForStack({"DashboardRoute"}));
}

TEST_F(LoginTest, AWrongPinOnTheEngineTellsTheAttemptsLeftAndClearsTheField) {
  useLanguage("de");
  // No reply is scripted, so the engine itself compares the PIN and counts. 000000 is neither
  // user's PIN, and the popup's "2 Versuch(e)" holds only if the user has no earlier refusal on
  // the counter.
  typePin("000000");
  submitWithEnter();
  ASSERT_TRUE(runUntil([&] { return app().popup().has_value(); }));
  EXPECT_TRUE(runUntil([&] { return !app().loadingShown(); }));
  EXPECT_EQ(app().popup()->title, "Login fehlgeschlagen");
  EXPECT_EQ(app().popup()->message, "Login fehlgeschlagen\nSie haben noch 2 Versuch(e).");
  EXPECT_TRUE(requested(1)) << "a refused login cancels the engine's login";
  app().saveScreenshot("login_wrong_pin_de");
  app().pressPopupButton();
  ASSERT_TRUE(runUntil([&] { return !app().popup().has_value(); }));
  EXPECT_TRUE(page()->pinField()->heldCharacters().isEmpty());
  EXPECT_TRUE(page()->pinField()->field()->text().isEmpty());
  EXPECT_TRUE(page()->bloc().state().safePin.isEmpty());
  EXPECT_TRUE(page()->loginButton()->isDisabled());
  EXPECT_EQ(QApplication::focusWidget(), page()->pinField()->field());
  drain();
  EXPECT_FALSE(requested(47)) << "a wrong PIN restarts nothing";

  // The right PIN resets the engine's counter.
  const QString pin = page()->bloc().state().selectedUser.userId == "alice" ? kAlicePin : kBobPin;
  typePin(pin);
  submitWithEnter();
  ASSERT_TRUE(app().waitForStack({"DashboardRoute"}));
}

// One row of the refusal table: what the engine reports and what the screen has to make of it. The
// name serves the failure trace alone.
struct StatusCase {
  const char* name;
  int status;
  int retryCounter;
  int retryDelay;
  QString german;
  // A null string, written as {} in the table, means that the German text is expected. An empty
  // literal would not do: it is not null and would demand an empty message.
  QString french;  // none where the French table lacks the text: then the German one shows
  // Whether closing the popup leads to an engine restart, seen as request 47. Where it is false,
  // the test also checks that no such request follows.
  bool restart;
};

TEST_F(LoginTest, EachRefusalIsToldInItsOwnWordsAndRestartsOnlyWhereTheRuleSays) {
  // The expected text for an unknown version is put together from the configuration in use, so it
  // follows a changed version or app name without an edit to the table.
  const config::AppVersionConfig& version = config::AppVersionConfig::instance();
  const QString versionText = QStringLiteral("%1.%2.%3")
                                  .arg(version.majorVersion)
                                  .arg(*version.windowsMinorVersion)
                                  .arg(version.buildNumber);
  // Several rows differ by the counter or delay alone. Status 5 with 2 left names the number, with
  // 1 left warns of the last attempt, and with 0 or -1 reports the app as deactivated. Status 27
  // with 150 seconds reads as 2 minutes and 30 seconds, with 59 as seconds alone. One French text
  // ends in a no-break space, spelled as QChar(0x00A0) since it looks like a plain space in the
  // source.
  const StatusCase cases[] = {
      {"invalidPin, 2 left", 5, 2, 0, "Login fehlgeschlagen\nSie haben noch 2 Versuch(e).",
       "Échec de la connexion\nVous avez encore 2 tentative(s).", false},
      {"invalidPin, last", 5, 1, 0, "Falsche PIN. Dies ist Ihr letzter Versuch.", {}, false},
      {"invalidPin, none",
       5,
       0,
       0,
       "Die App ist deaktiviert. Bitte wenden Sie sich an den Support.",
       {},
       false},
      {"invalidPin, negative",
       5,
       -1,
       0,
       "Die App ist deaktiviert. Bitte wenden Sie sich an den Support.",
       {},
       false},
      {"invalidUserId, 4 left", 21, 4, 0, "Falsche Benutzer-ID. Noch 4 Versuche.", {}, false},
      {"invalidParameter as wrong credentials", 20, 3, 0, "Sie haben noch 3 Versuch(e).",
       QStringLiteral("Vous avez encore 3 tentative(s).") + QChar(0x00A0), false},
      {"wrongCredentials, last", 9, 1, 0, "Dies ist Ihr letzter Versuch.",
       "C'est votre dernière tentative.", false},
      {"locked for minutes",
       27,
       2,
       150,
       "Anmeldeversuche: 2. Login für 2 Minute(n) und 30 Sekunde(n) gesperrt.",
       {},
       false},
      {"locked for seconds",
       27,
       2,
       59,
       "Anmeldeversuche: 2. Anmeldung für 59 Sekunde(n) gesperrt.",
       {},
       false},
      {"unknownCertificate",
       10,
       0,
       0,
       "Ihr Gerät ist auf dem Server nicht aktiviert. Bitte reaktivieren Sie die App.",
       {},
       true},
      {"failed",
       39,
       0,
       0,
       "Ein Fehler ist aufgetreten, bitte kontaktieren Sie den Support.",
       {},
       true},
      {"userCancel",
       3,
       0,
       0,
       "Ein Fehler ist aufgetreten, bitte kontaktieren Sie den Support.",
       {},
       false},
      {"lockedUser",
       14,
       0,
       0,
       "Benutzer ist gesperrt. Bitte wenden Sie sich an den Support.",
       {},
       false},
      {"unknownVersion",
       6,
       0,
       0,
       "Version " + versionText + " dieser App " + *version.windowsAppName +
           " ist nicht genehmigt.",
       {},
       false},
      {"uninitialized", 38, 0, 0,
       "Die App ist nicht korrekt initialisiert, bitte starten Sie die App neu.",
       "L’application n’est pas initialisée correctement. Veuillez redémarrer l’application.",
       false},
  };
  // The title depends on the language and not on the status, so it stands here once and not in
  // each row.
  const struct {
    const char* language;
    QString title;
  } languages[] = {{"de", "Login fehlgeschlagen"}, {"fr", "Échec de la connexion"}};

  for (const auto& language : languages) {
    // As the root view loads it: where French has no text, the configured default's.
    useLanguageAsShown(language.language);
    for (const StatusCase& c : cases) {
      SCOPED_TRACE(std::string(language.language) + ": " + c.name);
      control({{"command", "clearRecords"}});
      // Read again in each round, because a row with a restart leads to the login screen anew and
      // the page may be another one.
      const QString user = page()->bloc().state().selectedUser.userId;
      scriptLoginResult(c.status, user, c.retryCounter, c.retryDelay);
      typePin("999999");
      submitWithEnter();
      ASSERT_TRUE(runUntil([&] { return app().popup().has_value(); }));
      EXPECT_TRUE(runUntil([&] { return !app().loadingShown(); }));
      // The popup's text is compared after the indicator has gone, so these checks also show that
      // hiding the indicator did not take the popup with it.
      EXPECT_EQ(app().popup()->title, language.title);
      // The condition reads as (German, or no French text) ? german : french. The language is
      // turned into a std::string because == on two char pointers would compare addresses.
      EXPECT_EQ(app().popup()->message,
                std::string(language.language) == "de" || c.french.isNull() ? c.german : c.french);
      EXPECT_TRUE(requested(1));
      app().pressPopupButton();
      // With a restart, request 47 is awaited before the stack: the stack may still show the old
      // LoginRoute, and waiting for that alone could succeed before the restart has begun.
      if (c.restart) {
        ASSERT_TRUE(runUntil([&] { return requested(47); }));
        ASSERT_TRUE(app().waitForStack({"LoginRoute"}));
      } else {
        ASSERT_TRUE(runUntil([&] { return !app().popup().has_value(); }));
        drain();
        EXPECT_FALSE(requested(47));
        EXPECT_EQ(app().navigator().routeNames(), QStringList{"LoginRoute"});
      }
      // Ends the round with an empty PIN. Otherwise the next row's 999999 would be typed after the
      // old digits. During a restart there may be no page for a moment, hence the null check.
      ASSERT_TRUE(
          runUntil([&] { return page() != nullptr && page()->bloc().state().safePin.isEmpty(); }));
    }
  }
}

// The dialogs on the route stack: popups and the loading dialog.
int dialogsShown() {
  int dialogs = 0;
  for (QWidget* route : RunningApp::instance().navigator().routeWidgets()) {
    // Looks at the widgets on the stack and not at popup() or loadingShown(), so a dialog left
    // behind is counted even where those report nothing. The cast gives null for ordinary pages,
    // which add 0.
    dialogs += qobject_cast<shell::DialogRoute*>(route) != nullptr ? 1 : 0;
  }
  return dialogs;
}

TEST_F(LoginTest, NotReachableIsLeftToTheNetworkWatchWithoutLeavingTheIndicatorUp) {
  useLanguage("de");
  const QString user = page()->bloc().state().selectedUser.userId;
  scriptLoginResult(33, user, 0, 0);
  typePin("999999");
  submitWithEnter();
  // No popup marks the arrival of this result, so the cancel request serves as the sign that it
  // has been handled. The checks for silence below would mean little before that.
  ASSERT_TRUE(runUntil([&] { return requested(1); })) << "the engine's login is cancelled";
  EXPECT_TRUE(runUntil([&] { return !app().loadingShown(); }));
  drain();
  EXPECT_FALSE(app().popup().has_value()) << "the screen tells nothing itself";
  EXPECT_EQ(dialogsShown(), 0);
  EXPECT_EQ(app().navigator().routeNames(), QStringList{"LoginRoute"});
  EXPECT_FALSE(requested(47));

  // The engine's notice of the lost connection: the network watch tells it, in one popup.
  control({{"command", "postConnectionState"}, {"state", 2}});
  ASSERT_TRUE(runUntil([&] { return app().popup().has_value(); }));
  drain();
  // Exactly one: the login screen adds no popup of its own, and no loading dialog remains beneath
  // the network watch's.
  EXPECT_EQ(dialogsShown(), 1);
  EXPECT_EQ(app().popup()->title, "Fehler");
  EXPECT_EQ(
      app().popup()->message,
      "Es konnte keine Verbindung zum E-Banking aufgebaut werden. Bitte versuchen Sie es später "
      "erneut.");
  app().saveScreenshot("login_not_reachable_de");
  app().pressPopupButton();
  ASSERT_TRUE(runUntil([&] { return requested(47); }));
  ASSERT_TRUE(app().waitForStack({"LoginRoute"}));
  // Reports the connection as restored, so that the state posted above does not last into the
  // following tests.
  control({{"command", "postConnectionState"}, {"state", 0}});
  settle();

  // The login error table keeps its text for the status all the same.
  LoginResultEntity result;
  // This text says "probieren" where the network watch's popup says "versuchen". The difference
  // lets the popup check above tell which of the two spoke.
  result.status = AuthStatusType::notReachable;
  EXPECT_EQ(
      LoginBloc::loginErrorMessage(result),
      "Es konnte keine Verbindung zum E-Banking aufgebaut werden. Bitte probieren Sie es später "
      "erneut.");
}

TEST_F(LoginTest, AFailedRestartAfterTheIdleTimeOutOffersRetryAndClose) {
  const QString user = page()->bloc().state().selectedUser.userId;
  typePin(user == "alice" ? kAlicePin : kBobPin);
  submitWithEnter();
  ASSERT_TRUE(app().waitForStack({"DashboardRoute"}));
  // Scripted after the login, just before the restart it is meant for. The error is used up by
  // that one restart: Retry further down gets through although the scripts are not cleared in
  // between.
  scriptReply({{"requestId", 47}, {"error", "engine gone"}});
  // The idle count starts once the dashboard is there; the clock moves on only when it runs.
  ASSERT_TRUE(runUntil([&] {
    return std::holds_alternative<shell::TimerActive>(app().root().timeOutBloc().state());
  }));
  // The manual clock jumps ten minutes at once, so the idle time-out comes due without real
  // waiting.
  app().clock().advance(std::chrono::seconds(600));
  ASSERT_TRUE(runUntil([&] { return requested(47); }));
  // The logout's loading dialog gives way to the start failure, with a way out.
  ASSERT_TRUE(app().waitForStack({"SplashRoute"}));
  EXPECT_TRUE(runUntil([&] { return !app().loadingShown(); }));
  auto* splash = dynamic_cast<shell::SplashPage*>(app().navigator().currentWidget());
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->startFailurePanel()->isVisible());
  auto* reason = dynamic_cast<kit::WlaTextView*>(splash->findChild<QWidget*>("startFailureText"));
  ASSERT_NE(reason, nullptr);
  EXPECT_TRUE(reason->text().contains("engine gone")) << reason->text().toStdString();
  QStringList texts;
  // All texts of the panel are gathered first, so a failed check prints what the panel did show.
  for (QWidget* child : splash->startFailurePanel()->findChildren<QWidget*>()) {
    if (auto* text = dynamic_cast<kit::WlaTextView*>(child)) texts.append(text->text());
  }
  EXPECT_TRUE(texts.contains("The app is not initialised correctly. Please restart the app."))
      << texts.join(" | ").toStdString();
  app().saveScreenshot("restart_failure");
  // Nothing starts by itself: the splash page of a failed restart waits for Retry.
  control({{"command", "clearRecords"}});
  // Moving the clock gives a timed start of the splash page its chance to fire. With the clock
  // standing still, the check for no request 47 would prove nothing.
  app().clock().advance(std::chrono::seconds(2));
  drain();
  EXPECT_FALSE(requested(47));
  auto* retry = splash->findChild<QWidget*>("startFailureRetry");
  ASSERT_NE(retry, nullptr);
  ASSERT_NE(splash->findChild<QWidget*>("startFailureClose"), nullptr);
  QTest::mouseClick(retry, Qt::LeftButton);
  settle();
  ASSERT_TRUE(runUntil([&] { return requested(47); })) << "Retry restarts the engine";
  ASSERT_TRUE(app().waitForStack({"LoginRoute"}));
}

TEST_F(LoginTest, NoUsableReplyAsksForARestart) {
  useLanguage("de");
  // An error in place of a login result. Unlike a refusal, it gets the general title "Fehler" and
  // not the login's own, but the pending login is cancelled all the same, and closing the popup
  // restarts the engine.
  scriptReply({{"requestId", 27}, {"error", "engine down"}});
  typePin("999999");
  submitWithEnter();
  ASSERT_TRUE(runUntil([&] { return app().popup().has_value(); }));
  EXPECT_TRUE(runUntil([&] { return !app().loadingShown(); }));
  EXPECT_EQ(app().popup()->title, "Fehler");
  EXPECT_EQ(app().popup()->message,
            "Etwas ist schief gelaufen. Bitte starten Sie die Anwendung neu");
  EXPECT_TRUE(requested(1));
  app().pressPopupButton();
  ASSERT_TRUE(runUntil([&] { return requested(47); }));
  ASSERT_TRUE(app().waitForStack({"LoginRoute"}));
}

// Alice's login is pending when the engine restarts; Bob then logs in. Alice's wait ended with the
// restart, so Bob's result reaches Bob's login alone: no popup over his dashboard, no cancel, no
// restart that would log him out.
TEST_F(LoginTest, AnEngineRestartEndsAPendingLoginQuietlyAndTheNextLoginIsTheNextUsers) {
  const QString alice = "alice";
  // Selects Alice through the bloc, without the drop-down. The loop does it again in each round,
  // because the round before ends with Bob selected.
  page()->bloc().add(login::UpdateUsernameEvent{alice, kTenant});
  settle();
  struct Restart {
    const char* name;
    std::function<void()> restart;
  };
  // Calling an entry restarts nothing yet: it scripts how the engine will treat the next request
  // 27, either by restarting in place of an answer or by giving none. It therefore has to run
  // before the PIN is submitted.
  const std::vector<Restart> restarts = {
      {"in place",
       [] {
         scriptReply({{"requestId", 27}, {"hostile", "restart"}});
       }},
      {"by the program after no answer",
       [] {
         scriptReply({{"requestId", 27}, {"hostile", "never"}});
       }},
  };
  for (const Restart& restart : restarts) {
    SCOPED_TRACE(restart.name);
    // The round before ended on Bob's dashboard, so the second one first has to return to the
    // login screen.
    if (app().navigator().routeNames() != QStringList{"LoginRoute"}) {
      ASSERT_TRUE(app().restartToLogin());
    }
    page()->bloc().add(login::UpdateUsernameEvent{alice, kTenant});
    settle();
    control({{"command", "clearRecords"}});
    restart.restart();
    typePin(kAlicePin);
    submitWithEnter();
    ASSERT_TRUE(runUntil([&] { return requested(27); }));
    drain();
    // The string_view compares the characters; == on the bare name would compare pointers.
    if (std::string_view(restart.name) != "in place") {
      // No answer: the network watch's popup restarts the engine, as its OK does.
      app().root().loadingIndicatorBloc().add(shell::HideLoadingIndicatorEvent{});
      app().root().appInitBloc().add(shell::RestartAppSdk{});
      ASSERT_TRUE(runUntil([&] { return requested(47); }));
    }
    // All three have to hold in the same moment: the login route alone on the stack, a page to
    // work with, and no indicator over it. The route alone could still be that of the screen from
    // before the restart.
    ASSERT_TRUE(runUntil([&] {
      return app().navigator().routeNames() == QStringList{"LoginRoute"} && page() != nullptr &&
             !app().loadingShown();
    }));
    drain();
    EXPECT_FALSE(app().popup().has_value()) << "the ended login tells nothing of its own";
    EXPECT_FALSE(requested(1)) << "the restarted engine has no login to cancel";
    // The PIN typed before is gone, so the next one is not typed after it.
    EXPECT_TRUE(page()->pinField()->heldCharacters().isEmpty());
    EXPECT_TRUE(page()->pinField()->field()->text().isEmpty());
    EXPECT_TRUE(page()->bloc().state().safePin.isEmpty());

    // Forgets the restart just made, so that the check for request 47 below speaks of Bob's login
    // alone.
    control({{"command", "clearRecords"}});
    page()->bloc().add(login::UpdateUsernameEvent{"bob", kTenant});
    settle();
    typePin(kBobPin);
    submitWithEnter();
    ASSERT_TRUE(app().waitForStack({"DashboardRoute"}));
    drain();
    EXPECT_FALSE(app().popup().has_value()) << "nothing shows over Bob's dashboard";
    EXPECT_FALSE(requested(1));
    EXPECT_FALSE(requested(47)) << "Bob stays logged in";
    EXPECT_EQ(control({{"command", "engineState"}})
                  .value("loggedInUser")
                  .toObject()
                  .value("userId")
                  .toString(),
              "bob");
  }
}

TEST_F(LoginTest, UpdateStatusesAreHandedOverWithoutACancel) {
  const QString user = page()->bloc().state().selectedUser.userId;
  // Status 8 makes the update warning visible on the login page itself, with no popup and no
  // cancel. Status 1, further down, goes to the update prompt's callback instead.
  scriptLoginResult(8, user, 0, 0);
  typePin("999999");
  submitWithEnter();
  ASSERT_TRUE(runUntil([&] { return page()->updateNecessaryWarning()->isVisible(); }));
  EXPECT_TRUE(runUntil([&] { return !app().loadingShown(); }));
  EXPECT_FALSE(app().popup().has_value());
  EXPECT_TRUE(page()->bloc().state().safePin.isEmpty());
  app().saveScreenshot("login_update_necessary");
  drain();
  EXPECT_FALSE(requested(1));

  // The update prompt hands back what it was given.
  std::optional<ShowUpdatePopEvent> handed;
  auto handOver = app().registry().get<UpdateHandOver>();
  // Takes the prompt's place and keeps the event. The empty optional also tells whether the
  // callback has been called at all.
  handOver->showUpdatePop = [&](ShowUpdatePopEvent event) { handed = std::move(event); };
  scriptLoginResult(1, user, 0, 0);
  typePin("999999");
  submitWithEnter();
  ASSERT_TRUE(runUntil([&] { return handed.has_value(); }));
  // The callback holds a reference to the local variable above and the hand-over object belongs to
  // the running program, so it has to be taken out before the test ends.
  handOver->showUpdatePop = nullptr;
  EXPECT_FALSE(handed->updateNecessary);
  EXPECT_FALSE(handed->fromActivation);
  EXPECT_EQ(handed->userIdModel, (bridge::UserIdModel{user, QString(kTenant)}));
  EXPECT_TRUE(app().loadingShown()) << "the prompt takes the loading indicator over";
  app().root().loadingIndicatorBloc().add(shell::HideLoadingIndicatorEvent{});
  // Closing the prompt with false also takes down the warning that status 8 put up in the first
  // half, which is what the wait looks for.
  handed->onClose(false);
  ASSERT_TRUE(runUntil([&] { return !page()->updateNecessaryWarning()->isVisible(); }));
}

TEST_F(LoginTest, AResultAfterTheLoginScreenLeftChangesNothing) {
  // With the account engine off, request 27 stays open, so the test decides when the result
  // arrives: after the login page has been replaced.
  control({{"command", "setAccountEngine"}, {"enabled", false}});
  const QString user = page()->bloc().state().selectedUser.userId;
  typePin("999999");
  submitWithEnter();
  ASSERT_TRUE(runUntil([&] { return requested(27); }));
  app().navigator().replaceAll(
      {{"DashboardRoute", framework::placeholderPage("DashboardRoute"), false}},
      framework::Transition::None);
  settle();
  // A wrong PIN with 2 attempts left. On the login screen this result brings up a popup and sends
  // a cancel, so their absence shows that nobody acts on it any more.
  control({{"command", "postEvent"},
           {"eventId", 53},
           {"bytes", QString::fromLatin1(loginResultBytes(5, user, 2, 0).toBase64())}});
  settle();
  drain();
  EXPECT_EQ(app().navigator().routeNames(), QStringList{"DashboardRoute"});
  EXPECT_FALSE(app().popup().has_value());
  EXPECT_FALSE(requested(1));
  control({{"command", "setAccountEngine"}, {"enabled", true}});
  // The stack was replaced under the loading indicator; its state is put right for the next test.
  app().root().loadingIndicatorBloc().add(shell::HideLoadingIndicatorEvent{});
  settle();
}

TEST_F(LoginTest, AShortenedUserListSelectsItsFirstUserAndAnEmptyOneLeadsToTheWelcomePage) {
  LoginBloc& bloc = page()->bloc();
  // Kept as a copy, because the bloc's own list changes with the events below and the test still
  // needs the second user afterwards.
  const QList<shell::UserDetailsPtr> users = bloc.state().usersList;
  ASSERT_EQ(users.size(), 2);
  // Leaves the second user alone in the list. The first, who is preselected on a fresh login
  // screen, drops out, so the selection and the drop-down's text have to move.
  bloc.add(login::UpdateUserListEvent{{users.at(1)}});
  settle();
  EXPECT_EQ(bloc.state().usersList.size(), 1);
  EXPECT_EQ(bloc.state().selectedUser.userId, users.at(1)->userId);
  EXPECT_EQ(page()->usernameDropdown()->controller()->text(), users.at(1)->userId);
  // The drop-down offers only the users left.
  QTest::mouseClick(page()->usernameDropdown()->field(), Qt::LeftButton);
  settle();
  const QList<QWidget*> rows = page()->usernameDropdown()->userRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.at(0)->accessibleName(), users.at(1)->userId);
  // Closes the open drop-down through its shared flag, so the panel does not lie over the screen
  // when the list becomes empty.
  kit::WlaUsernameDropdown::showDialog().setValue(false);
  settle();
  bloc.add(login::UpdateUserListEvent{{}});
  ASSERT_TRUE(app().waitForStack({"WelcomeRoute"}));
}

// Calls the static message function directly, without the fixture or a login. The rows sit on the
// edges: 59 seconds stay seconds, 60 become 1 minute and 0 seconds, and 3725 become 62 minutes and
// 5 seconds, as minutes are not gathered into hours.
TEST(LoginErrorMessage, LockTimesSplitIntoMinutesAndSeconds) {
  useLanguage("de");
  const struct {
    int counter;
    int delay;
    QString text;
  } cases[] = {
      {2, 59, "Anmeldeversuche: 2. Anmeldung für 59 Sekunde(n) gesperrt."},
      {2, 60, "Anmeldeversuche: 2. Login für 1 Minute(n) und 0 Sekunde(n) gesperrt."},
      {2, 150, "Anmeldeversuche: 2. Login für 2 Minute(n) und 30 Sekunde(n) gesperrt."},
      {2, 3725, "Anmeldeversuche: 2. Login für 62 Minute(n) und 5 Sekunde(n) gesperrt."},
  };
  for (const auto& c : cases) {
    LoginResultEntity result;
    result.status = AuthStatusType::temporaryLocked;
    result.retryCounter = c.counter;
    result.retryDelay = c.delay;
    EXPECT_EQ(LoginBloc::loginErrorMessage(result).toStdString(), c.text.toStdString());
  }
  // There is no fixture here whose SetUp would set the language, so English is put back by hand.
  useLanguage("en");
}

// The language part decides, with or without a region: Italian and French have a logo of their
// own, while German and English share the one without a suffix.
TEST(LoginPageLogo, FollowsThePlatformLanguage) {
  EXPECT_EQ(LoginPage::logoPathFor("it_CH"), "assets/commons/trust_icon_it.svg");
  EXPECT_EQ(LoginPage::logoPathFor("fr_FR"), "assets/commons/trust_icon_fr.svg");
  EXPECT_EQ(LoginPage::logoPathFor("de_CH"), "assets/commons/trust_icon.svg");
  EXPECT_EQ(LoginPage::logoPathFor("en"), "assets/commons/trust_icon.svg");
}

}  // namespace
}  // namespace rododez::account::testing
