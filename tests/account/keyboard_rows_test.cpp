// Keys a new customer presses where the program left the focus, each row a fault once found: a
// view that covers the window lets no key reach what it hides, a page a route change brings
// starts with the focus where it puts it (never on a header's icon), and a greyed-out button
// reads disabled to Qt, so a test that waits for it to be pressable waits.

#include "account/account_test_support.h"
#include "account/features/activation/activation_route.h"
#include "account/features/activation/ui/activation_page.h"
#include "account/features/dashboard/ui/dashboard_page.h"
#include "account/features/login/ui/login_page.h"
#include "account/features/set_new_pin/ui/set_new_pin_page.h"
#include "fakes/focus_ring.h"
#include "fakes/overlay_walk.h"
#include "fakes/start_failure_panel.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/wla_password_input_field.h"
#include "kit/inputs/wla_pin_code_field.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/inputs/wla_text_input_field.h"
#include "kit/inputs/wla_username_dropdown.h"
#include "kit/utils/tap_lock.h"
#include "shell/features/network_connectivity/network_connectivity_handler.h"
#include "shell/features/splash/ui/splash_page.h"

#include <QKeyEvent>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

// A namespace of its own: its file-local names share a unit with other tests of its program.
namespace rododez::account::testing::keyboard_rows {
namespace {

using rododez::testing::focusName;

// Upper case, as the activation screen writes every user name.
const QList<std::pair<QString, QString>> kEnrolled = {{"ALICE", "Start-2468"}};
constexpr const char* kFreshPin = "Neu-2024pass";
constexpr int kRestart = 47;

class KeyboardRowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RunningApp::start(kEnrolled); }
  static void TearDownTestSuite() { RunningApp::stop(); }

  void SetUp() override {
    useDesktopLanguage(app().root(), QStringLiteral("de"));
    control({{"command", "setActivationCode"}, {"code", kActivationCode}});
    control({{"command", "postConnectionState"}, {"state", 0}});
    ASSERT_TRUE(app().restartToLogin());
    ASSERT_TRUE(runUntil([] { return !app().root().networkHandler().showsOfflineView(); }));
  }

  static RunningApp& app() { return RunningApp::instance(); }

  // A key as the keyboard sends it: to whatever holds the focus, or the window.
  static void key(Qt::Key pressed) {
    app().clock().advance(kit::TapLock::kLockTime);
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused != nullptr ? focused : app().root().window(), pressed);
    settle();
  }
  static bool logIn() {
    LoginPage* login = app().page<LoginPage>();
    if (login == nullptr) return false;
    QTest::keyClicks(login->pinField()->field(), kEnrolled.front().second);
    QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
    return app().waitForStack({"DashboardRoute"});
  }
  static QString where() {
    return app().navigator().routeNames().join(u',') + QStringLiteral(", focus on ") +
           focusName(QApplication::focusWidget());
  }
};

// Logged in, a header icon focused by the keyboard, the bank goes offline: the offline screen
// covers the window, and Return, Space and Enter press nothing it hides. Once the connection is
// back, the dashboard is as it was, the focus back where the customer put it (never on logout).
TEST_F(KeyboardRowsTest, NoKeyReachesWhatTheOfflineScreenHides) {
  enum class Icon { logout, settings };
  struct Row {
    const char* fault;
    const char* desktop;
    Icon focused;
  };
  const Row rows[] = {
      {"Return logged the customer out unseen (German, logout focused)", "de", Icon::logout},
      {"Return opened the settings page, found open when the connection was back (French, the "
       "gear focused)",
       "fr", Icon::settings},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault);
    useDesktopLanguage(app().root(), QString::fromLatin1(row.desktop));
    ASSERT_TRUE(app().restartToLogin());
    ASSERT_TRUE(logIn());
    const QPointer<DashboardPage> dashboard = app().page<DashboardPage>();
    QWidget* icon = row.focused == Icon::logout ? dashboard->header()->leadingButton()
                                                : dashboard->header()->trailingButton();
    ASSERT_TRUE(rododez::testing::tabTo(icon)) << where().toStdString();
    control({{"command", "clearRecords"}});

    control({{"command", "postConnectionState"}, {"state", 6}});
    ASSERT_TRUE(runUntil([] { return app().root().networkHandler().showsOfflineView(); }));
    for (const Qt::Key pressed : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter}) key(pressed);
    drain();
    EXPECT_EQ(app().navigator().routeNames(), QStringList{"DashboardRoute"})
        << where().toStdString();
    EXPECT_EQ(std::ranges::count(requestIds(), kRestart), 0)
        << "the engine was restarted (a logout)";

    control({{"command", "postConnectionState"}, {"state", 0}});
    ASSERT_TRUE(runUntil([] { return !app().root().networkHandler().showsOfflineView(); }));
    settle();
    EXPECT_EQ(app().navigator().routeNames(), QStringList{"DashboardRoute"})
        << where().toStdString();
    if (dashboard.isNull()) {
      ADD_FAILURE() << "the dashboard is gone: " << where().toStdString();
      continue;
    }
    QWidget* back = row.focused == Icon::logout ? dashboard->codeField()->lineEdit() : icon;
    EXPECT_EQ(QApplication::focusWidget(), back) << where().toStdString();
  }
}

// The engine refuses the activation of a user who is enrolled already; the customer closes
// "Der eingegebene Benutzer ist bereits registriert." with Return. The login page that follows
// starts with the focus in its PIN field, so the next Return presses nothing: it opened the
// settings page, whose second entry is the factory reset.
TEST_F(KeyboardRowsTest, TheLoginAfterARefusedActivationStartsInItsPinField) {
  struct Row {
    const char* fault;
    bool addUser;  // from the login page's "add an account"; else a first enrolment's screens
  };
  const Row rows[] = {
      {"the login page came back with the focus on its settings gear (add an account)", true},
      {"the login page after a first enrolment's refused activation", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault);
    ASSERT_TRUE(app().restartToLogin());
    if (row.addUser) {
      LoginPage* login = app().page<LoginPage>();
      app().clock().advance(kit::TapLock::kLockTime);
      QTest::mouseClick(login->usernameDropdown()->field(), Qt::LeftButton);
      settle();
      QWidget* add = login->usernameDropdown()->actionRows().value(0);
      ASSERT_NE(add, nullptr);
      QTest::mouseClick(add, Qt::LeftButton);
      ASSERT_TRUE(app().waitForStack({"LoginRoute", "ActivationRoute"}));
    } else {
      framework::ServiceRegistry::instance().get<shell::AppRouter>()->replaceAll(
          {ActivationRoute()});
      ASSERT_TRUE(app().waitForStack({"ActivationRoute"}));
    }
    ActivationPage* activation = app().page<ActivationPage>();
    QTest::keyClicks(activation->usernameField()->lineEdit(), kEnrolled.front().first);
    QTest::keyClicks(activation->activationCodeField()->lineEdit(), kActivationCode);
    QTest::keyClick(activation->activationCodeField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([] { return app().page<SetNewPinPage>() != nullptr; }));
    SetNewPinPage* setPin = app().page<SetNewPinPage>();
    QTest::keyClicks(setPin->newPinField()->field(), kFreshPin);
    QTest::keyClicks(setPin->confirmPinField()->field(), kFreshPin);
    app().clock().advance(kit::TapLock::kLockTime);
    QTest::keyClick(setPin->confirmPinField()->field(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([] { return app().popup().has_value() && !app().loadingShown(); }));
    ASSERT_EQ(app().popup()->message, "Der eingegebene Benutzer ist bereits registriert.");

    key(Qt::Key_Return);
    ASSERT_TRUE(app().waitForStack({"LoginRoute"})) << where().toStdString();
    ASSERT_TRUE(runUntil([] { return !app().loadingShown(); }));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), app().page<LoginPage>()->pinField()->field())
        << where().toStdString();
    if (row.addUser) app().saveScreenshot("login_after_refused_activation");
    key(Qt::Key_Return);
    drain();
    EXPECT_EQ(app().navigator().routeNames(), QStringList{"LoginRoute"}) << where().toStdString();
  }
}

// A restart failed: the splash page shows why, with Retry and Close, in the desktop's language.
// Retry pressed by keyboard hides the panel and restarts the engine; the hidden Retry kept the
// keyboard, so the next Return or Space, while the restart was unanswered, restarted it again.
TEST_F(KeyboardRowsTest, TheStartFailurePagesRetryGivesUpTheKeyboardAsItHides) {
  struct Row {
    const char* fault;
    Qt::Key first;
    Qt::Key again;
  };
  const Row rows[] = {
      {"Return twice on Retry sent two restarts", Qt::Key_Return, Qt::Key_Return},
      {"Space twice on Retry sent two restarts", Qt::Key_Space, Qt::Key_Space},
      {"Return, then Space, on Retry sent two restarts", Qt::Key_Return, Qt::Key_Space},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault);
    control({{"command", "scriptReply"}, {"requestId", kRestart}, {"error", "engine refused"}});
    app().root().appInitBloc().add(shell::RestartAppSdk{});
    shell::SplashPage* splash = nullptr;
    ASSERT_TRUE(runUntil([&] {
      splash = app().page<shell::SplashPage>();
      return splash != nullptr && splash->startFailurePanel()->isVisible();
    })) << where().toStdString();
    auto* retry = splash->findChild<QWidget*>(QStringLiteral("startFailureRetry"));
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(rododez::testing::tabTo(retry)) << where().toStdString();
    control({{"command", "scriptReply"}, {"requestId", kRestart}, {"hostile", "late"}});
    const auto restarts = [] { return std::ranges::count(requestIds(), kRestart); };
    const auto before = restarts();

    key(row.first);
    ASSERT_TRUE(runUntil([] {
      return control({{"command", "engineState"}}).value("heldReplies").toInt() > 0;
    })) << "no restart went out";
    EXPECT_FALSE(retry->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), splash) << where().toStdString();
    key(row.again);
    key(Qt::Key_Return);
    drain();
    EXPECT_EQ(restarts() - before, 1) << where().toStdString();
    control({{"command", "releaseHeld"}});
    ASSERT_TRUE(app().waitForStack({"LoginRoute"})) << where().toStdString();
    ASSERT_TRUE(runUntil([] { return !app().loadingShown(); }));
  }
}

// A restart the engine refused, on a German and on a French desktop: the panel read a German
// heading over the engine's text, "Retry" in English beside "Schließen", and its two buttons were
// of two kinds and sizes.
TEST_F(KeyboardRowsTest, TheStartFailurePageReadsInTheDesktopsLanguage) {
  const rododez::testing::StartFailureWords rows[] = {
      {"de",
       QStringLiteral("Die App ist nicht korrekt initialisiert, bitte starten Sie die App neu."),
       QStringLiteral("Erneut versuchen"), QStringLiteral("Schließen")},
      {"fr",
       QStringLiteral("L\u2019application n\u2019est pas initialisée correctement. Veuillez "
                      "redémarrer l\u2019application."),
       QStringLiteral("Réessayer"), QStringLiteral("Fermer")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.desktop);
    useDesktopLanguage(app().root(), QString::fromLatin1(row.desktop));
    control({{"command", "scriptReply"}, {"requestId", kRestart}, {"error", "engine refused"}});
    app().root().appInitBloc().add(shell::RestartAppSdk{});
    shell::SplashPage* splash = nullptr;
    ASSERT_TRUE(runUntil([&] {
      splash = app().page<shell::SplashPage>();
      return splash != nullptr && splash->startFailurePanel()->isVisible();
    })) << where().toStdString();
    settle();
    EXPECT_TRUE(rododez::testing::readsInOneLanguage(*splash, row,
                                                     QStringLiteral("Bad state: engine refused")));
    app().saveScreenshot(QStringLiteral("start_failure_vokas_%1")
                             .arg(QLatin1String(row.desktop))
                             .toLatin1()
                             .constData());
    ASSERT_TRUE(app().restartToLogin());
  }
  useDesktopLanguage(app().root(), QStringLiteral("de"));
}

// Return pressed twice fast on the activation page's "Weiter": the set-new-PIN page came with the
// first, and the second, already typed, moved its cursor on to "Passwort bestätigen". Keys the
// window had queued before the page came reach nothing on it; one typed afterwards does.
TEST_F(KeyboardRowsTest, AKeyTypedForTheActivationPageDoesNotActOnTheSetPinPage) {
  struct Row {
    const char* fault;
    bool inCodeField;  // Return in the code field; else on "Weiter"
  };
  const Row rows[] = {
      {"Return twice on \"Weiter\" left the set-PIN page in \"Passwort bestätigen\"", false},
      {"Return twice in the code field left the set-PIN page in \"Passwort bestätigen\"", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault);
    framework::ServiceRegistry::instance().get<shell::AppRouter>()->replaceAll({ActivationRoute()});
    ASSERT_TRUE(app().waitForStack({"ActivationRoute"}));
    ActivationPage* activation = app().page<ActivationPage>();
    QTest::keyClicks(activation->usernameField()->lineEdit(), QStringLiteral("DORA"));
    QTest::keyClicks(activation->activationCodeField()->lineEdit(), kActivationCode);
    ASSERT_TRUE(runUntil([&] { return activation->continueButton()->isEnabled(); }));
    if (row.inCodeField) {
      activation->activationCodeField()->lineEdit()->setFocus(Qt::TabFocusReason);
    } else {
      ASSERT_TRUE(rododez::testing::tabTo(activation->continueButton())) << where().toStdString();
    }
    app().clock().advance(kit::TapLock::kLockTime);
    // As the window system queues them: each goes to whatever holds the focus when it is taken.
    QWindow* window = app().root().window()->windowHandle();
    ASSERT_NE(window, nullptr);
    const auto queueReturn = [window] {
      for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QCoreApplication::postEvent(
            window, new QKeyEvent(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")));
      }
    };
    queueReturn();
    queueReturn();
    ASSERT_TRUE(runUntil([] { return app().page<SetNewPinPage>() != nullptr; }))
        << where().toStdString();
    drain();
    SetNewPinPage* setPin = app().page<SetNewPinPage>();
    EXPECT_EQ(QApplication::focusWidget(), setPin->newPinField()->field()) << where().toStdString();

    // Typed once the page is up, Return goes on to the confirmation as it should.
    QTest::keyClicks(setPin->newPinField()->field(), kFreshPin);
    queueReturn();
    EXPECT_TRUE(runUntil([&] {
      return QApplication::focusWidget() == setPin->confirmPinField()->field();
    })) << where().toStdString();
  }
}

// A greyed-out kit button is disabled in Qt's terms until its form is filled: a wait for it to
// become pressable waits for the form, and Qt's flag and what a press does agree.
TEST_F(KeyboardRowsTest, AGreyedOutButtonReadsDisabledToQtUntilItsFormIsFilled) {
  struct Row {
    const char* fault;
    bool activate;  // the set-new-PIN page's Activate; else the activation page's Continue
  };
  const Row rows[] = {
      {"Qt's enabled flag stayed true on the activation page's greyed-out Continue", false},
      {"Qt's enabled flag stayed true on the set-new-PIN page's greyed-out Activate", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault);
    framework::ServiceRegistry::instance().get<shell::AppRouter>()->replaceAll({ActivationRoute()});
    ASSERT_TRUE(app().waitForStack({"ActivationRoute"}));
    ActivationPage* activation = app().page<ActivationPage>();
    QWidget* button = activation->continueButton();
    QLineEdit* first = activation->usernameField()->lineEdit();
    QLineEdit* last = activation->activationCodeField()->lineEdit();
    QString firstText = QStringLiteral("DORA");
    QString lastText = QString::fromLatin1(kActivationCode);
    if (row.activate) {
      QTest::keyClicks(first, firstText);
      QTest::keyClicks(last, lastText);
      QTest::keyClick(last, Qt::Key_Return);
      ASSERT_TRUE(runUntil([] { return app().page<SetNewPinPage>() != nullptr; }));
      SetNewPinPage* setPin = app().page<SetNewPinPage>();
      button = setPin->activateButton();
      first = setPin->newPinField()->field();
      last = setPin->confirmPinField()->field();
      firstText = lastText = QString::fromLatin1(kFreshPin);
    }
    control({{"command", "clearRecords"}});
    EXPECT_FALSE(button->isEnabled());
    QTest::keyClicks(first, firstText);
    settle();
    EXPECT_FALSE(button->isEnabled()) << "one field filled";
    app().clock().advance(kit::TapLock::kLockTime);
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_TRUE(app().navigator().routeNames().endsWith(row.activate ? "SetNewPinRoute"
                                                                     : "ActivationRoute"));
    QTest::keyClicks(last, lastText);
    EXPECT_TRUE(runUntil([&] { return button->isEnabled(); }));
  }
}

}  // namespace
}  // namespace rododez::account::testing::keyboard_rows
