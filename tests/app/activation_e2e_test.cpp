// Enrolment end to end: the program started in-process, offscreen, on the sample archive and the
// stand-in engine with fresh storage. A newcomer goes from the welcome page through the
// activation screen and the set-new-PIN page to the dashboard; a second user is added the same
// way; both then log in with the PIN they set. Refusals of the engine end in their popups.

#include "account/authentication/use_cases.h"
#include "account/core/services/validation_service.h"
#include "account/features/activation/ui/activation_page.h"
#include "account/features/login/ui/login_page.h"
#include "account/features/set_new_pin/ui/activation_success_page.h"
#include "account/features/set_new_pin/ui/pin_validation_hint.h"
#include "account/features/set_new_pin/ui/set_new_pin_page.h"
#include "app/application.h"
#include "bridge/domain/corvex_repo.h"
#include "config/app_version_config.h"
#include "fakes/accessibility_walk.h"
#include "fakes/event_loop.h"
#include "fakes/pixel_checks.h"
#include "fakes/program_start.h"
#include "fakes/standin_client.h"
#include "fakes/standin_commands.h"
#include "fakes/tab_walk.h"
#include "fakes/widget_lookup.h"
#include "kit/buttons/wla_icon_button.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/wla_password_input_field.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/inputs/wla_text_input_field.h"
#include "kit/inputs/wla_username_dropdown.h"
#include "kit/texts/wla_texts.h"
#include "kit/utils/tap_lock.h"
#include "l10n/generated/l10n.h"
#include "platform/clock.h"
#include "platform/unhandled_error.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/core/services/app_size_service.h"
#include "shell/core/widgets/dialog_route.h"
#include "shell/features/loading_indicator/services/loading_indicator_service.h"
#include "shell/features/popup/ui/popup_views.h"
#include "shell/features/welcome/ui/welcome_page.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

// A namespace of its own: its file-local names share a unit with other tests of its program.
namespace rododez::app::activation_e2e {
namespace {

using account::ActivationPage;
using account::ActivationSuccessRoute;
using account::SetNewPinPage;
using account::ShowUpdatePopEvent;
using rododez::testing::await;
using rododez::testing::runUntil;
using rododez::testing::standinControl;
using rododez::testing::widgetOf;
using rododez::testing::widgetsOf;
using namespace std::chrono_literals;

const QString kTenant = QStringLiteral("skelmar");
const QString kCode = QStringLiteral("ACT-2026");

QStringList characters(const QString& text) {
  QStringList list;
  for (const QChar ch : text) list.append(QString(ch));
  return list;
}

void settle() { rododez::testing::settleProgram(); }

using rododez::testing::saveScreenshot;

QJsonObject engineState() { return standinControl({{"command", "engineState"}}); }

QStringList enrolledUsers() {
  QStringList users;
  for (const auto& user : engineState().value("users").toArray()) {
    users.append(user.toObject().value("tenantId").toString() + "/" +
                 user.toObject().value("userId").toString());
  }
  return users;
}

// One program for the whole file: the configuration and the registry are read once per run.
class Enrolment : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new QTemporaryDir;
    clock_ = new platform::ManualClock;
    root_ = rododez::testing::startProgram(*data_, clock_);
    ASSERT_NE(root_, nullptr);
    l10n::S::load(l10n::AppLocale(QStringLiteral("de")));
    auto& registry = framework::ServiceRegistry::instance();
    // Stands in for the update prompt: it keeps what it was handed.
    registry.get<account::UpdateHandOver>()->showUpdatePop = [](ShowUpdatePopEvent event) {
      updateRequests_.push_back(std::move(event));
    };
    // Stands in for the onboarding flow: it keeps the hand-back and shows pages of its own.
    registry.get<account::OnboardingEntry>()->start = [](account::OnboardingHandBack handBack) {
      handBacks_.push_back(std::move(handBack));
      router().push(framework::routeNamed(shell::kTrelluRouteName, std::any(1)));
      router().push(framework::routeNamed(shell::kTrelluRouteName, std::any(2)));
    };
    ActivationSuccessRoute::setTransitionDuration(0);
    platform::setUnhandledErrorHandler([](std::string_view text) { errors_.emplace_back(text); });
    ASSERT_TRUE(rododez::testing::openProgram(*root_, *clock_, QStringLiteral("WelcomeRoute")));
    standinControl({{"command", "setActivationCode"}, {"code", kCode}});
  }
  static void TearDownTestSuite() {
    delete root_;
    settle();
  }
  void SetUp() override {
    ASSERT_NE(root_, nullptr);
    // What the previous case left queued (the dashboard's idle-timer reset) reports now, not
    // inside this case.
    settle();
    errors_.clear();
    updateRequests_.clear();
    standinControl({{"command", "clearScripts"}});
  }

  static framework::Navigator& navigator() { return root_->navigator(); }
  static shell::AppRouter& router() {
    return *framework::ServiceRegistry::instance().get<shell::AppRouter>();
  }
  static QWidget* top() { return navigator().currentWidget(); }

  // Each button is tapped at most once a second, and its tap lock runs on the program's manual
  // clock, which these cases never move: a repeated action on one page goes through the keyboard.
  static void tap(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
  }

  static ActivationPage* activationPage() { return dynamic_cast<ActivationPage*>(top()); }
  static SetNewPinPage* setNewPinPage() { return dynamic_cast<SetNewPinPage*>(top()); }

  // Types user name and code on the activation screen on top and continues.
  static SetNewPinPage* continueWith(const QString& username, const QString& code) {
    ActivationPage* page = activationPage();
    if (page == nullptr) return nullptr;
    QTest::keyClicks(page->usernameField()->lineEdit(), username);
    QTest::keyClicks(page->activationCodeField()->lineEdit(), code);
    settle();
    tap(page->continueButton());
    return setNewPinPage();
  }

  // Types both PINs on the set-new-PIN page on top and taps Activate (or submits the
  // confirmation with Enter).
  static void activateWith(const QString& pin, const QString& confirmation,
                           bool byKeyboard = false) {
    SetNewPinPage* page = setNewPinPage();
    ASSERT_NE(page, nullptr);
    QTest::keyClicks(page->newPinField()->field(), pin);
    QTest::keyClicks(page->confirmPinField()->field(), confirmation);
    settle();
    if (byKeyboard) {
      QTest::keyClick(page->confirmPinField()->field(), Qt::Key_Return);
      settle();
    } else {
      tap(page->activateButton());
    }
  }

  struct Popup {
    QString title;
    QString message;
    shell::PopupButton* button = nullptr;
  };
  static std::optional<Popup> popupOnTop() {
    QWidget* widget = top();
    auto* title = widgetOf<shell::PopupTitle>(widget);
    auto* message = widgetOf<shell::PopupDescription>(widget);
    if (title == nullptr || message == nullptr) return std::nullopt;
    return Popup{title->text(), message->text(), widgetOf<shell::PopupButton>(widget)};
  }

  static bool loadingShown() {
    for (QWidget* route : navigator().routeWidgets()) {
      if (shell::LoadingIndicatorService::isLoadingDialog(route)) return true;
    }
    return false;
  }

  // Logs in through the PIN login use case; the engine's status, or nothing without a reply.
  static std::optional<account::AuthStatusType> loginStatus(const QString& userId,
                                                            const QString& pin) {
    auto login = framework::ServiceRegistry::instance().get<account::LoginWithPin>();
    auto result =
        await(login->call(account::LoginWithPinParams{{kTenant, userId}, characters(pin)}));
    if (!result.has_value()) return std::nullopt;
    return result->status;
  }

  // The login screen's route as the root view shows it for an enrolled user.
  static shell::LoginRoute loginRoute() {
    return shell::LoginRoute(shell::LoginRouteArgs{
        {std::make_shared<const shell::UserDetails>(shell::UserDetails{"ALICE", kTenant, ""})}});
  }

  // Restarts the engine as a new run would, then logs in on the login screen: picks the user
  // from the list, types the PIN and presses Enter. True once the dashboard route is reached.
  static bool logInOnTheLoginScreen(const QString& userId, const QString& pin) {
    root_->appInitBloc().add(shell::RestartAppSdk{});
    if (!runUntil([] {
          return navigator().routeNames() == QStringList{"LoginRoute"} && !loadingShown();
        })) {
      return false;
    }
    // The engine's login prompt follows the restart and may route the login screen once more:
    // let everything the engine was asked so far be answered and delivered.
    for (int i = 0; i < 3; ++i) {
      (void)engineState();
      settle();
    }
    QPointer<account::LoginPage> login(dynamic_cast<account::LoginPage*>(top()));
    if (login.isNull()) return false;
    for (qsizetype i = 0; login->usernameDropdown()->controller()->text() != userId; ++i) {
      QTest::mouseClick(login->usernameDropdown()->field(), Qt::LeftButton);
      settle();
      const QList<QWidget*> rows = login->usernameDropdown()->userRows();
      if (i >= rows.size()) return false;
      QTest::mouseClick(rows.at(i), Qt::LeftButton);
      settle();
      if (login.isNull()) return false;
    }
    QTest::keyClicks(login->pinField()->field(), pin);
    settle();
    QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
    return runUntil([] { return navigator().routeNames() == QStringList{"DashboardRoute"}; });
  }

  // The first user, enrolled directly through the use case when this process has none yet.
  static void ensureAliceEnrolled() {
    if (enrolledUsers().contains("skelmar/ALICE")) return;
    auto activate = framework::ServiceRegistry::instance().get<account::ActivateWithPinFlowCode>();
    auto result = await(activate->call(
        account::ActivateWithPinFlowCodeParams{{kTenant, "ALICE"}, kCode, "Sommer2026!", true}));
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->status, account::AuthStatusType::ok);
  }

  static inline QTemporaryDir* data_ = nullptr;
  static inline platform::ManualClock* clock_ = nullptr;
  static inline shell::MyWidget* root_ = nullptr;
  static inline std::vector<ShowUpdatePopEvent> updateRequests_;
  static inline std::vector<account::OnboardingHandBack> handBacks_;
  static inline std::vector<std::string> errors_;
};

TEST_F(Enrolment, AFirstUserGoesFromWelcomeToTheDashboardAndLogsInWithTheNewPin) {
  auto* welcome = dynamic_cast<shell::WelcomePage*>(top());
  ASSERT_NE(welcome, nullptr);
  tap(widgetOf<shell::WelcomeGetStartedButton>(welcome)->button());
  ASSERT_EQ(navigator().routeNames(), QStringList{"ActivationRoute"});
  ActivationPage* activation = activationPage();
  ASSERT_NE(activation, nullptr);
  EXPECT_TRUE(activation->continueButton()->isDisabled());
  // The first enrolment's screen (settings icon instead of close) is as readable as the others.
  const auto findings = rododez::testing::accessibilityFindings(root_);
  EXPECT_TRUE(findings.empty()) << rododez::testing::describe(findings).toStdString();

  // The user name is upper-cased and loses its blanks; the code is typed as it is.
  QTest::keyClicks(activation->usernameField()->lineEdit(), QStringLiteral("ali ce"));
  QTest::keyClicks(activation->activationCodeField()->lineEdit(), kCode);
  settle();
  EXPECT_EQ(activation->usernameField()->text(), QStringLiteral("ALICE"));
  EXPECT_EQ(activation->bloc().state().username, QStringLiteral("ALICE"));
  EXPECT_FALSE(activation->continueButton()->isDisabled());
  saveScreenshot(*root_, "activation_filled");
  tap(activation->continueButton());
  ASSERT_EQ(navigator().routeNames(), (QStringList{"ActivationRoute", "SetNewPinRoute"}));

  SetNewPinPage* setPin = setNewPinPage();
  ASSERT_NE(setPin, nullptr);
  EXPECT_FALSE(setPin->header()->leadingButton()->isVisible());  // a first enrolment has no back
  // The hint's four runs stand as they are: in German the hint and three single blanks.
  EXPECT_EQ(
      account::PinValidationHint::plainText(),
      QStringLiteral("Hinweis:\n\n\u2022 Mindestens 8 Zeichen\n\u2022 Gross- und Kleinbuchstaben\n"
                     "\u2022 Mindestens eine Ziffer oder ein Sonderzeichen   "));
  // By keys alone, as a new customer goes: Tab follows the screen, from the new PIN to its own
  // show/hide toggle, then to the confirmation, where the PIN typed next lands.
  EXPECT_TRUE(setPin->newPinField()->field()->hasFocus());
  const auto key = [](Qt::Key pressed) {
    QTest::keyClick(QApplication::focusWidget(), pressed);
    settle();
  };
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Sommer2026!"));
  key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), setPin->newPinField()->iconButton());
  key(Qt::Key_Tab);
  ASSERT_TRUE(setPin->confirmPinField()->field()->hasFocus());
  EXPECT_TRUE(setPin->activateButton()->isDisabled());
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Sommer2026!"));
  settle();
  EXPECT_EQ(setPin->confirmPinField()->heldCharacters().join(QString()),
            QStringLiteral("Sommer2026!"));
  EXPECT_FALSE(setPin->activateButton()->isDisabled());
  // The field being typed into stands out: a border twice as wide in the kit's green, the other
  // keeps its one-pixel green outline (measured on the left edge, halfway down, where no text
  // lies).
  {
    using namespace rododez::testing::pixels;
    const QImage screen = root_->grab().toImage();
    const auto edge = [&](const kit::WlaSecureTextFieldWrapper* field, int x) {
      return field->mapTo(root_, QPoint(x, field->height() / 2));
    };
    EXPECT_TRUE(colourAt(screen,
                         {edge(setPin->confirmPinField(), 0), edge(setPin->confirmPinField(), 1)},
                         0xFF144B3C, 8));
    EXPECT_TRUE(colourAt(screen, edge(setPin->newPinField(), 0), 0xFF144B3C, 8));
    EXPECT_TRUE(colourAt(screen, edge(setPin->newPinField(), 1), 0xFFFFFFFF, 8));
  }
  saveScreenshot(*root_, "set_new_pin_confirmation_focused");
  // On: the confirmation's toggle, then Activate.
  key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), setPin->confirmPinField()->iconButton());
  key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), setPin->activateButton());
  EXPECT_TRUE(rododez::testing::eachFieldThenItsToggle(
      {setPin->newPinField()->field(), setPin->confirmPinField()->field()},
      {setPin->newPinField()->iconButton(), setPin->confirmPinField()->iconButton()}));
  // Enter in the new PIN moves on to the confirmation.
  setPin->newPinField()->field()->setFocus(Qt::TabFocusReason);
  key(Qt::Key_Return);
  EXPECT_TRUE(setPin->confirmPinField()->field()->hasFocus());
  saveScreenshot(*root_, "set_new_pin_filled");
  tap(setPin->activateButton());

  ASSERT_TRUE(runUntil([] { return dynamic_cast<ActivationSuccessRoute*>(top()) != nullptr; }));
  ASSERT_TRUE(runUntil([] { return !loadingShown(); }));
  EXPECT_EQ(enrolledUsers(), QStringList{"skelmar/ALICE"});
  EXPECT_TRUE(std::holds_alternative<shell::TimerActive>(root_->timeOutBloc().state()));
  // The success panel lies over the set-new-PIN page, which still shows through.
  EXPECT_EQ(navigator().routeNames(), (QStringList{"ActivationRoute", "SetNewPinRoute", ""}));
  saveScreenshot(*root_, "activation_success");
  // The panel is drawn at the window's scale (1 at the reference size): its button 50 high.
  EXPECT_EQ(dynamic_cast<ActivationSuccessRoute*>(top())->page()->button()->height(), 50);
  // The keyboard is on the panel's button, not in the PIN fields below it.
  EXPECT_TRUE(dynamic_cast<ActivationSuccessRoute*>(top())->page()->button()->hasFocus());
  EXPECT_FALSE(setPin->confirmPinField()->field()->hasFocus());
  // The Activate button it covers, reached again by mouse, Return or Space (past its tap lock),
  // sends no second activation.
  {
    const auto activations = [] { return std::ranges::count(rododez::testing::requestIds(), 226); };
    const auto sent = activations();
    for (const Qt::Key pressed : {Qt::Key_unknown, Qt::Key_Return, Qt::Key_Space}) {
      clock_->advance(kit::TapLock::kLockTime);
      if (pressed == Qt::Key_unknown) {
        QTest::mouseClick(setPin->activateButton(), Qt::LeftButton);
      } else {
        QTest::keyClick(setPin->activateButton(), pressed);
      }
      settle();
    }
    QTest::keyClick(setPin->confirmPinField()->field(), Qt::Key_Return);
    settle();
    (void)engineState();
    settle();
    EXPECT_EQ(activations(), sent);
    EXPECT_NE(dynamic_cast<ActivationSuccessRoute*>(top()), nullptr);
  }
  // Neither a tap on the barrier nor Escape closes it: the user is enrolled, only its button leads
  // on.
  QTest::mouseClick(top(), Qt::LeftButton, {}, QPoint(10, 10));
  settle();
  ASSERT_NE(dynamic_cast<ActivationSuccessRoute*>(top()), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  settle();
  ASSERT_NE(dynamic_cast<ActivationSuccessRoute*>(top()), nullptr);
  EXPECT_EQ(navigator().routeNames(), (QStringList{"ActivationRoute", "SetNewPinRoute", ""}));
  tap(dynamic_cast<ActivationSuccessRoute*>(top())->page()->button());
  EXPECT_EQ(navigator().routeNames(), QStringList{"DashboardRoute"});
  settle();
  // The idle timer runs on into the dashboard.
  EXPECT_TRUE(std::holds_alternative<shell::TimerActive>(root_->timeOutBloc().state()));
  EXPECT_TRUE(errors_.empty()) << errors_.front();

  // The PIN set is the one the engine holds: another is refused, the one set logs in.
  EXPECT_EQ(loginStatus(QStringLiteral("ALICE"), QStringLiteral("Sommer2026?")),
            account::AuthStatusType::invalidPin);
  EXPECT_TRUE(logInOnTheLoginScreen(QStringLiteral("ALICE"), QStringLiteral("Sommer2026!")));
}

TEST_F(Enrolment, AnAdditionalUserIsAddedNextToTheFirstAndLogsIn) {
  ensureAliceEnrolled();
  // The login screen's add-account action opens the activation screen in the add-user flow.
  router().replaceAll({loginRoute()});
  account::ActivationRouteArgs args;
  args.isAddUserFlow = true;
  args.usersList = {
      std::make_shared<const shell::UserDetails>(shell::UserDetails{"ALICE", kTenant, ""})};
  router().push(account::ActivationRoute(args));
  settle();
  ActivationPage* activation = activationPage();
  ASSERT_NE(activation, nullptr);

  // Back from the set-new-PIN page empties only the code.
  SetNewPinPage* setPin = continueWith(QStringLiteral("bob"), kCode);
  ASSERT_NE(setPin, nullptr);
  ASSERT_TRUE(setPin->header()->leadingButton()->isVisible());
  saveScreenshot(*root_, "set_new_pin_add_user");
  tap(setPin->header()->leadingButton());
  ASSERT_EQ(activationPage(), activation);
  EXPECT_EQ(activation->usernameField()->text(), QStringLiteral("BOB"));
  EXPECT_TRUE(activation->activationCodeField()->text().isEmpty());
  EXPECT_TRUE(activation->activationCodeField()->lineEdit()->hasFocus());
  EXPECT_TRUE(activation->continueButton()->isDisabled());

  QTest::keyClicks(activation->activationCodeField()->lineEdit(), kCode);
  settle();
  QTest::keyClick(activation->activationCodeField()->lineEdit(), Qt::Key_Return);
  settle();
  ASSERT_NE(setNewPinPage(), nullptr);
  activateWith(QStringLiteral("winter-77X"), QStringLiteral("winter-77X"));
  ASSERT_TRUE(runUntil([] { return dynamic_cast<ActivationSuccessRoute*>(top()) != nullptr; }));
  EXPECT_EQ(enrolledUsers(), (QStringList{"skelmar/ALICE", "skelmar/BOB"}));
  // The idle timer left running by the first user's session runs afresh, without an error.
  EXPECT_TRUE(runUntil(
      [] { return std::holds_alternative<shell::TimerActive>(root_->timeOutBloc().state()); }));
  settle();
  EXPECT_TRUE(std::holds_alternative<shell::TimerActive>(root_->timeOutBloc().state()));
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  tap(dynamic_cast<ActivationSuccessRoute*>(top())->page()->button());
  EXPECT_EQ(navigator().routeNames(), QStringList{"DashboardRoute"});

  // The add-user request was the one the engine saw.
  bool sawAddUser = false;
  for (const auto& request : standinControl({{"command", "status"}}).value("requests").toArray()) {
    if (request.toObject().value("eventId").toInt() == 229) sawAddUser = true;
  }
  EXPECT_TRUE(sawAddUser);

  EXPECT_EQ(loginStatus(QStringLiteral("BOB"), QStringLiteral("Sommer2026!")),
            account::AuthStatusType::invalidPin);
  EXPECT_TRUE(logInOnTheLoginScreen(QStringLiteral("BOB"), QStringLiteral("winter-77X")));
  EXPECT_TRUE(logInOnTheLoginScreen(QStringLiteral("ALICE"), QStringLiteral("Sommer2026!")));
}

TEST_F(Enrolment, TheInputsDropEveryKindOfWhiteSpaceAlsoWhenPasted) {
  router().replaceAll({account::ActivationRoute()});
  settle();
  ActivationPage* page = activationPage();
  ASSERT_NE(page, nullptr);
  struct Case {
    QString pasted;
    QString username;  // upper-cased, no white space
    QString code;      // white space gone, the rest as it is
  };
  const Case cases[] = {
      {"ab c", "ABC", "abc"},
      {"x\ty\nz\r", "XYZ", "xyz"},
      {"m\u00A0n\u2003o\u3000p", "MNOP", "mnop"},
      {"ä-1.b/", "Ä-1.B/", "ä-1.b/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pasted.toStdString());
    page->usernameField()->lineEdit()->clear();
    page->activationCodeField()->lineEdit()->clear();
    QApplication::clipboard()->setText(c.pasted);
    page->usernameField()->lineEdit()->setFocus();
    QTest::keySequence(page->usernameField()->lineEdit(), QKeySequence::Paste);
    page->activationCodeField()->lineEdit()->setFocus();
    QTest::keySequence(page->activationCodeField()->lineEdit(), QKeySequence::Paste);
    settle();
    EXPECT_EQ(page->usernameField()->text(), c.username);
    EXPECT_EQ(page->bloc().state().username, c.username);
    EXPECT_EQ(page->activationCodeField()->text(), c.code);
    EXPECT_EQ(page->bloc().state().activationCode, c.code);
  }
  // Enter in the user name moves on to the code.
  page->usernameField()->lineEdit()->setFocus();
  QTest::keyClick(page->usernameField()->lineEdit(), Qt::Key_Return);
  settle();
  EXPECT_TRUE(page->activationCodeField()->lineEdit()->hasFocus());
  EXPECT_EQ(navigator().routeNames(), QStringList{"ActivationRoute"});
  // Either input empty: Continue is disabled and the done key does nothing.
  page->activationCodeField()->lineEdit()->setFocus();
  QTest::keyClick(page->activationCodeField()->lineEdit(), Qt::Key_Backspace);
  for (int i = 0; i < 10; ++i)
    QTest::keyClick(page->activationCodeField()->lineEdit(), Qt::Key_Backspace);
  settle();
  EXPECT_TRUE(page->bloc().state().activationCode.isEmpty());
  EXPECT_TRUE(page->continueButton()->isDisabled());
  QTest::keyClick(page->activationCodeField()->lineEdit(), Qt::Key_Return);
  settle();
  EXPECT_EQ(navigator().routeNames(), QStringList{"ActivationRoute"});
  // Both filled: the done key continues.
  QTest::keyClicks(page->activationCodeField()->lineEdit(), QStringLiteral("c0de"));
  settle();
  QTest::keyClick(page->activationCodeField()->lineEdit(), Qt::Key_Return);
  settle();
  EXPECT_EQ(navigator().routeNames(), (QStringList{"ActivationRoute", "SetNewPinRoute"}));
}

TEST_F(Enrolment, TheHeaderOffersSettingsInAFirstEnrolmentAndCloseWhenAddingAUser) {
  const QString settingsIcon =
      *shell::BundleExtension::getAssestFromBundle("assets/commons/setting.svg");
  const QString closeIcon =
      *shell::BundleExtension::getAssestFromBundle("assets/commons/close_square.svg");
  router().replaceAll({account::ActivationRoute()});
  settle();
  ASSERT_NE(activationPage(), nullptr);
  EXPECT_EQ(activationPage()->header()->trailingButton()->svg(), settingsIcon);
  tap(activationPage()->header()->trailingButton());
  EXPECT_EQ(navigator().routeNames(), (QStringList{"ActivationRoute", "SettingsRoute"}));

  // In a first enrolment the set-new-PIN page has no back button; its close empties the code
  // field, keeps the user name and returns to the activation screen.
  router().replaceAll({account::ActivationRoute()});
  settle();
  ActivationPage* activation = activationPage();
  SetNewPinPage* setPin = continueWith(QStringLiteral("judy"), kCode);
  ASSERT_NE(setPin, nullptr);
  EXPECT_FALSE(setPin->header()->leadingButton()->isVisible());
  tap(setPin->header()->trailingButton());
  ASSERT_EQ(activationPage(), activation);
  EXPECT_EQ(navigator().routeNames(), QStringList{"ActivationRoute"});
  EXPECT_EQ(activation->usernameField()->text(), QStringLiteral("JUDY"));
  EXPECT_TRUE(activation->activationCodeField()->text().isEmpty());
  EXPECT_TRUE(activation->bloc().state().activationCode.isEmpty());
  EXPECT_TRUE(activation->continueButton()->isDisabled());

  router().replaceAll({loginRoute()});
  account::ActivationRouteArgs args;
  args.isAddUserFlow = true;
  router().push(account::ActivationRoute(args));
  settle();
  ASSERT_NE(activationPage(), nullptr);
  EXPECT_EQ(activationPage()->header()->trailingButton()->svg(), closeIcon);
  tap(activationPage()->header()->trailingButton());
  EXPECT_EQ(navigator().routeNames(), QStringList{"LoginRoute"});
}

// Every request the engine has received since its records were last cleared, counting those
// older than the newest it keeps.
qint64 requestsReceived() {
  const QJsonObject status = standinControl({{"command", "status"}});
  return status.value("requests").toArray().size() + status.value("requestsDropped").toInteger();
}

// Opens a fresh activation screen in a first enrolment (the engine's state plays no part: the
// scripted replies answer before it is consulted).
void openFreshActivation(shell::AppRouter& router) {
  router.replaceAll({account::ActivationRoute()});
  settle();
}

TEST_F(Enrolment, AMismatchComesBeforeAWeakPinAndBothClearTheFields) {
  openFreshActivation(router());
  ASSERT_NE(continueWith(QStringLiteral("carol"), kCode), nullptr);
  const qint64 requestsBefore = requestsReceived();

  struct Case {
    QString pin;
    QString confirmation;
    QString title;
    QString message;
  };
  const Case cases[] = {
      // Weak and different at once: only the mismatch is reported.
      {"abc", "abd", "Fehler", "Passwort stimmt nicht überein."},
      {"Abcdef1!", "abcdef1!", "Fehler", "Passwort stimmt nicht überein."},
      {"abcdefgh", "abcdefgh", "Ungenügendes Passwort",
       "Ihr Passwort verstösst gegen die Bedingungen für die Passwortvergabe."},
      {"Abcdef1<", "Abcdef1<", "Ungenügendes Passwort",
       "Ihr Passwort verstösst gegen die Bedingungen für die Passwortvergabe."},
  };
  for (const Case& c : cases) {
    activateWith(c.pin, c.confirmation, true);
    ASSERT_TRUE(runUntil([] { return popupOnTop().has_value(); })) << c.pin.toStdString();
    const Popup popup = *popupOnTop();
    EXPECT_EQ(popup.title, c.title);
    EXPECT_EQ(popup.message, c.message);
    SetNewPinPage* page =
        dynamic_cast<SetNewPinPage*>(navigator().routeWidgets().at(navigator().depth() - 2));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->newPinField()->heldCharacters().isEmpty());
    EXPECT_TRUE(page->confirmPinField()->heldCharacters().isEmpty());
    EXPECT_TRUE(page->bloc().state().newPin.isEmpty());
    EXPECT_TRUE(page->activateButton()->isDisabled());
    tap(popup.button);
    ASSERT_EQ(setNewPinPage(), page);
    EXPECT_TRUE(page->newPinField()->field()->hasFocus());
  }
  // Nothing went to the engine.
  EXPECT_EQ(requestsReceived(), requestsBefore);
}

// A refusal that says the user is enrolled already leads where the engine's users say instead.
TEST_F(Enrolment, EngineRefusalsShowTheirTextsAndLeadToAFreshActivationScreen) {
  const auto& version = config::AppVersionConfig::instance();
  const QString versionText = QStringLiteral("Version %1.%2.%3 dieser App %4 ist nicht genehmigt.")
                                  .arg(version.majorVersion)
                                  .arg(version.windowsMinorVersion.value_or(-1))
                                  .arg(version.buildNumber)
                                  .arg(version.windowsAppName.value_or(QString()));
  struct Case {
    int status;
    QString message;
  };
  const Case cases[] = {
      {2, "Ihre Registrierung der App war erfolgreich! Bitte aktivieren Sie die App jetzt."},
      {6, versionText},
      {7,
       "Unbekannter Clienttyp gefunden. Bitte registrieren Sie die App-Version mit einem gültigen "
       "Clienttyp."},
      {9,
       "Ungültiger Aktivierungscode. Bitte versuchen Sie es mit einem gültigen Aktivierungscode"},
      {12, "Aktivierungscode abgelaufen."},
      {13, "Zertifikat ist gesperrt. Bitte wenden Sie sich an den Support."},
      {14, "Benutzer ist gesperrt. Bitte wenden Sie sich an den Support."},
      {20, "Falsche Benutzer-ID oder falscher Aktivierungscode."},
      {21, "Falsche Benutzer-ID"},
      {22, "Der eingegebene Benutzer ist bereits registriert."},
      {27, "Die App ist deaktiviert. Bitte wenden Sie sich an den Support."},
      {38, "Die App ist nicht korrekt initialisiert, bitte starten Sie die App neu."},
      {39, "Benutzer ist gesperrt. Bitte wenden Sie sich an den Support."},
      {5, "Ein Fehler ist aufgetreten, bitte kontaktieren Sie den Support."},
      {19, "Ein Fehler ist aufgetreten, bitte kontaktieren Sie den Support."},
      {52, "Ein Fehler ist aufgetreten, bitte kontaktieren Sie den Support."},
  };
  const QStringList enrolledBefore = enrolledUsers();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    openFreshActivation(router());
    ASSERT_NE(continueWith(QStringLiteral("dave"), kCode), nullptr);
    const int cancelsBefore = engineState().value("cancelCount").toInt();
    standinControl({{"command", "scriptReply"}, {"requestId", 226}, {"status", c.status}});
    activateWith(QStringLiteral("Abcdef1!"), QStringLiteral("Abcdef1!"));
    ASSERT_TRUE(runUntil([] { return popupOnTop().has_value(); }));
    const Popup popup = *popupOnTop();
    EXPECT_EQ(popup.title, QStringLiteral("Aktivierung fehlgeschlagen"));
    EXPECT_EQ(popup.message, c.message);
    EXPECT_FALSE(loadingShown());
    EXPECT_TRUE(
        runUntil([&] { return engineState().value("cancelCount").toInt() == cancelsBefore + 1; }));
    if (c.status == 9) saveScreenshot(*root_, "activation_error_popup");
    tap(popup.button);
    if (c.status == 22) {
      // The engine says the user is enrolled already, so the program asks it again who is and
      // routes from there: the login of the enrolled users, or with none a fresh activation.
      const QStringList expected{enrolledUsers().isEmpty() ? "ActivationRoute" : "LoginRoute"};
      ASSERT_TRUE(runUntil([&] { return navigator().routeNames() == expected && !loadingShown(); }))
          << navigator().routeNames().join(',').toStdString();
      // The engine's login prompt follows the restart and may route the login screen once more.
      for (int i = 0; i < 3; ++i) {
        (void)engineState();
        settle();
      }
      EXPECT_EQ(navigator().routeNames(), expected);
      continue;
    }
    // OK: a fresh, empty activation screen is the only route.
    ASSERT_EQ(navigator().routeNames(), QStringList{"ActivationRoute"});
    EXPECT_TRUE(activationPage()->usernameField()->text().isEmpty());
    EXPECT_TRUE(activationPage()->bloc().state().username.isEmpty());
  }
  EXPECT_EQ(enrolledUsers(), enrolledBefore);
}

TEST_F(Enrolment, ANoReplyFailureShowsTheGeneralErrorAndTheAddUserFlowReturnsToTheLogin) {
  router().replaceAll({loginRoute()});
  account::ActivationRouteArgs args;
  args.isAddUserFlow = true;
  router().push(account::ActivationRoute(args));
  settle();
  ASSERT_NE(continueWith(QStringLiteral("erin"), kCode), nullptr);
  standinControl({{"command", "scriptReply"}, {"requestId", 229}, {"error", "engine failure"}});
  activateWith(QStringLiteral("Abcdef1!"), QStringLiteral("Abcdef1!"));
  ASSERT_TRUE(runUntil([] { return popupOnTop().has_value(); }));
  const Popup popup = *popupOnTop();
  EXPECT_EQ(popup.title, QStringLiteral("Fehler"));
  EXPECT_EQ(popup.message,
            QStringLiteral("Etwas ist schief gelaufen. Bitte starten Sie die Anwendung neu"));
  tap(popup.button);
  EXPECT_EQ(navigator().routeNames(), QStringList{"LoginRoute"});

  // A refusal in the add-user flow returns to the login screen as well.
  router().push(account::ActivationRoute(args));
  settle();
  ASSERT_NE(continueWith(QStringLiteral("erin"), kCode), nullptr);
  standinControl({{"command", "scriptReply"}, {"requestId", 229}, {"status", 22}});
  activateWith(QStringLiteral("Abcdef1!"), QStringLiteral("Abcdef1!"));
  ASSERT_TRUE(runUntil([] { return popupOnTop().has_value(); }));
  EXPECT_EQ(popupOnTop()->message,
            QStringLiteral("Der eingegebene Benutzer ist bereits registriert."));
  tap(popupOnTop()->button);
  EXPECT_EQ(navigator().routeNames(), QStringList{"LoginRoute"});
}

TEST_F(Enrolment, NotReachableIsLeftToTheNetworkWatchWithoutLeavingTheIndicatorUp) {
  openFreshActivation(router());
  ASSERT_NE(continueWith(QStringLiteral("frank"), kCode), nullptr);
  const int cancelsBefore = engineState().value("cancelCount").toInt();
  standinControl({{"command", "scriptReply"}, {"requestId", 226}, {"status", 33}});
  activateWith(QStringLiteral("Abcdef1!"), QStringLiteral("Abcdef1!"));
  ASSERT_TRUE(
      runUntil([&] { return engineState().value("cancelCount").toInt() == cancelsBefore + 1; }));
  EXPECT_TRUE(runUntil([] { return !loadingShown(); }));
  settle();
  EXPECT_FALSE(popupOnTop().has_value()) << "the page tells nothing itself";
  EXPECT_EQ(navigator().routeNames(), (QStringList{"ActivationRoute", "SetNewPinRoute"}));
  EXPECT_FALSE(enrolledUsers().contains("skelmar/FRANK"));

  // The engine's notice of the lost connection: the network watch tells it, in one popup.
  standinControl({{"command", "postConnectionState"}, {"state", 2}});
  ASSERT_TRUE(runUntil([] { return popupOnTop().has_value(); }));
  settle();
  int dialogs = 0;
  for (QWidget* route : navigator().routeWidgets())
    dialogs += qobject_cast<shell::DialogRoute*>(route) != nullptr;
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(popupOnTop()->title, QStringLiteral("Aktivierung fehlgeschlagen"));
  EXPECT_EQ(popupOnTop()->message,
            QStringLiteral("Es konnte keine Verbindung zum E-Banking aufgebaut werden. Bitte "
                           "versuchen Sie es später erneut."));
  saveScreenshot(*root_, "set_new_pin_not_reachable");
  tap(popupOnTop()->button);
  ASSERT_TRUE(runUntil([] {
    return !navigator().contains([](const QString& name) { return name == "SetNewPinRoute"; });
  }));
  standinControl({{"command", "postConnectionState"}, {"state", 0}});
  settle();
}

// The state machine goes with its page; its activation must not touch it once the reply comes
// (a memory checker such as valgrind shows any such read).
TEST_F(Enrolment, AReplyAfterThePageHasGoneChangesNothing) {
  // The add-user flow, so that the engine enrols whoever is enrolled already.
  router().replaceAll({loginRoute()});
  account::ActivationRouteArgs args;
  args.isAddUserFlow = true;
  router().push(account::ActivationRoute(args));
  settle();
  SetNewPinPage* page = continueWith(QStringLiteral("kim"), kCode);
  ASSERT_NE(page, nullptr);
  QTest::keyClicks(page->newPinField()->field(), QStringLiteral("Abcdef1!"));
  QTest::keyClicks(page->confirmPinField()->field(), QStringLiteral("Abcdef1!"));
  settle();
  QTest::mouseClick(page->activateButton(), Qt::LeftButton);
  // The request is on its way; the stack is replaced (as a restart would) before the reply.
  QPointer<SetNewPinPage> gone(page);
  router().replaceAll({account::ActivationRoute()});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(gone.isNull());
  ASSERT_TRUE(runUntil([] { return enrolledUsers().contains("skelmar/KIM"); }));
  settle();
  root_->loadingIndicatorBloc().add(shell::HideLoadingIndicatorEvent{});
  settle();
  EXPECT_EQ(navigator().routeNames(), QStringList{"ActivationRoute"});
  EXPECT_TRUE(errors_.empty());
}

TEST_F(Enrolment, UpdateStatusesGoToTheUpdateFlowAndItsCloseLeadsBack) {
  struct Case {
    int status;
    bool addUser;
    bool necessary;
    QString name;
    QStringList routesAfterClose;
    bool enrolled;  // update available: the engine enrolled the user all the same
  };
  const Case cases[] = {
      {8, false, true, "HEIDI", {"ActivationRoute"}, false},
      {1, true, false, "GRACE", {"LoginRoute"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    updateRequests_.clear();
    if (c.addUser) {
      router().replaceAll({loginRoute()});
      account::ActivationRouteArgs args;
      args.isAddUserFlow = true;
      router().push(account::ActivationRoute(args));
      settle();
    } else {
      openFreshActivation(router());
    }
    ASSERT_NE(continueWith(c.name, kCode), nullptr);
    standinControl(
        {{"command", "scriptReply"}, {"requestId", c.addUser ? 229 : 226}, {"status", c.status}});
    activateWith(QStringLiteral("Abcdef1!"), QStringLiteral("Abcdef1!"));
    ASSERT_TRUE(runUntil([] { return !updateRequests_.empty(); }));
    const ShowUpdatePopEvent request = updateRequests_.front();
    EXPECT_EQ(request.updateNecessary, c.necessary);
    EXPECT_TRUE(request.fromActivation);
    EXPECT_EQ(request.userIdModel, (bridge::UserIdModel{c.name, kTenant}));
    EXPECT_TRUE(loadingShown());  // left for the update prompt
    EXPECT_EQ(enrolledUsers().contains(kTenant + "/" + c.name), c.enrolled);
    const int cancelsBefore = engineState().value("cancelCount").toInt();
    // The update flow closes its prompt (and its indicator) and calls back.
    root_->loadingIndicatorBloc().add(shell::HideLoadingIndicatorEvent{});
    request.onClose(c.necessary);
    settle();
    EXPECT_TRUE(
        runUntil([&] { return engineState().value("cancelCount").toInt() == cancelsBefore + 1; }));
    ASSERT_EQ(navigator().routeNames(), c.routesAfterClose);
    if (!c.addUser) {
      ActivationPage* fresh = activationPage();
      ASSERT_NE(fresh, nullptr);
      EXPECT_TRUE(fresh->args().showUpdateNecessaryWarning);
      EXPECT_NE(fresh->updateNecessaryWarning(), nullptr);
      saveScreenshot(*root_, "activation_update_warning");
    }
  }
}

TEST_F(Enrolment, WithoutAnUpdatePromptANecessaryUpdateEndsOnTheWarningAtOnce) {
  auto handOver = framework::ServiceRegistry::instance().get<account::UpdateHandOver>();
  const auto kept = std::exchange(handOver->showUpdatePop, {});
  openFreshActivation(router());
  ASSERT_NE(continueWith(QStringLiteral("nina"), kCode), nullptr);
  const int cancelsBefore = engineState().value("cancelCount").toInt();
  standinControl({{"command", "scriptReply"}, {"requestId", 226}, {"status", 8}});
  activateWith(QStringLiteral("Abcdef1!"), QStringLiteral("Abcdef1!"));
  handOver->showUpdatePop = kept;
  ASSERT_TRUE(runUntil([] { return navigator().routeNames() == QStringList{"ActivationRoute"}; }));
  settle();
  EXPECT_FALSE(loadingShown());
  EXPECT_TRUE(
      runUntil([&] { return engineState().value("cancelCount").toInt() == cancelsBefore + 1; }));
  ASSERT_NE(activationPage(), nullptr);
  EXPECT_TRUE(activationPage()->args().showUpdateNecessaryWarning);
  EXPECT_NE(activationPage()->updateNecessaryWarning(), nullptr);
}

TEST_F(Enrolment, TheOnboardingHandBackOpensTheSetNewPinPageAboveTheActivationScreen) {
  router().replaceAll({loginRoute()});
  account::ActivationRouteArgs args;
  args.isAddUserFlow = true;
  args.usersList = {
      std::make_shared<const shell::UserDetails>(shell::UserDetails{"ALICE", kTenant, ""}),
      std::make_shared<const shell::UserDetails>(shell::UserDetails{"BOB", kTenant, ""})};
  router().push(account::ActivationRoute(args));
  settle();
  ActivationPage* activation = activationPage();
  ASSERT_NE(activation, nullptr);
  handBacks_.clear();
  tap(activation->getActivationCodeLink());
  ASSERT_EQ(handBacks_.size(), 1u);
  EXPECT_EQ(handBacks_.front().userList, (QStringList{"ALICE", "BOB"}));
  EXPECT_EQ(handBacks_.front().loadingPopupText, QStringLiteral("Aktivierung"));
  ASSERT_EQ(navigator().routeNames(),
            (QStringList{"LoginRoute", "ActivationRoute", "TrelluRoute", "TrelluRoute"}));

  // The flow hands back its code and user name: its pages give way to the set-new-PIN page.
  handBacks_.front().onReceivedActivationCode(kCode, QStringLiteral("IVAN"));
  settle();
  ASSERT_EQ(navigator().routeNames(),
            (QStringList{"LoginRoute", "ActivationRoute", "SetNewPinRoute"}));
  SetNewPinPage* setPin = setNewPinPage();
  ASSERT_NE(setPin, nullptr);
  EXPECT_EQ(setPin->bloc().state().username, QStringLiteral("IVAN"));
  EXPECT_EQ(setPin->bloc().state().activationCode, kCode);
  EXPECT_FALSE(setPin->header()->leadingButton()->isVisible());
  // Close in the add-user flow returns to the login screen.
  tap(setPin->header()->trailingButton());
  EXPECT_EQ(navigator().routeNames(), QStringList{"LoginRoute"});

  // In a first enrolment the handed-back user is activated as the first user would be.
  openFreshActivation(router());
  handBacks_.clear();
  tap(activationPage()->getActivationCodeLink());
  ASSERT_EQ(handBacks_.size(), 1u);
  EXPECT_TRUE(handBacks_.front().userList.isEmpty());
  handBacks_.front().onReceivedActivationCode(kCode, QStringLiteral("IVAN"));
  settle();
  ASSERT_EQ(navigator().routeNames(), (QStringList{"ActivationRoute", "SetNewPinRoute"}));
  tap(setNewPinPage()->header()->trailingButton());
  EXPECT_EQ(navigator().routeNames(), QStringList{"ActivationRoute"});
}

TEST_F(Enrolment, WithoutALauncherTheLinkHandsItsRecordToTheOnboardingRoute) {
  // The onboarding page reads the hand-back record from its route's argument.
  std::optional<account::OnboardingHandBack> received;
  router().setPageBuilder(
      QStringLiteral("TrelluRoute"), [&received](const framework::PageRouteInfo& route) {
        if (const auto* record = std::any_cast<account::OnboardingHandBack>(&route.args)) {
          received = *record;
        }
        return framework::placeholderPage(route.routeName);
      });
  router().replaceAll({account::ActivationRoute()});
  settle();
  // A registry without the onboarding entry.
  framework::ServiceRegistry empty;
  account::PageContext context;
  context.registry = &empty;
  context.router = &router();
  ActivationPage page(std::move(context), {});
  page.showTrelluScreen();
  settle();
  EXPECT_EQ(navigator().routeNames(), (QStringList{"ActivationRoute", "TrelluRoute"}));
  ASSERT_TRUE(received.has_value());
  EXPECT_TRUE(received->userList.isEmpty());
  EXPECT_EQ(received->secondaryLoadingPopupText,
            l10n::S::current().loadingStatus_labelInProgress());
  received->onReceivedActivationCode(QStringLiteral("CODE-9"), QStringLiteral("LENA"));
  settle();
  EXPECT_EQ(navigator().routeNames(), (QStringList{"ActivationRoute", "SetNewPinRoute"}));
  ASSERT_NE(setNewPinPage(), nullptr);
  EXPECT_EQ(setNewPinPage()->bloc().state().username, QStringLiteral("LENA"));
  EXPECT_EQ(setNewPinPage()->bloc().state().activationCode, QStringLiteral("CODE-9"));
  router().setPageBuilder(QStringLiteral("TrelluRoute"), [](const framework::PageRouteInfo& route) {
    return framework::placeholderPage(route.routeName);
  });
}

// The success panel over the set-new-PIN page holds the keyboard: Tab and Shift+Tab go round its
// own button and never reach the page it covers (its close and back, the PIN fields, their
// show/hide toggles, Activate), what is typed meanwhile lands in no PIN field, and Return on the
// panel leads to the dashboard with the one activation the engine received.
TEST_F(Enrolment, TheSuccessPanelKeepsTabAndReturnAwayFromTheCoveredPinPage) {
  struct Case {
    const char* desktop;
    const char* title;
    const char* user;
    bool backwards;  // Shift+Tab
    int presses;
  };
  const Case cases[] = {{"de", "Aktivierung erfolgreich", "dora", false, 6},
                        {"fr", "L\u2019activation a r\u00e9ussi", "emil", true, 1},
                        {"de", "Aktivierung erfolgreich", "fred", true, 6},
                        {"fr", "L\u2019activation a r\u00e9ussi", "gina", false, 6}};
  ensureAliceEnrolled();
  const auto name = [](const QWidget* widget) {
    return widget == nullptr ? QStringLiteral("nothing")
                             : QString::fromLatin1(widget->metaObject()->className()) +
                                   QStringLiteral(" \"") + widget->accessibleName() + u'"';
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.desktop) + (c.backwards ? " Shift+Tab" : " Tab"));
    l10n::S::load(l10n::AppLocale(QString::fromLatin1(c.desktop)));
    router().replaceAll({loginRoute()});
    account::ActivationRouteArgs args;
    args.isAddUserFlow = true;
    args.usersList = {
        std::make_shared<const shell::UserDetails>(shell::UserDetails{"ALICE", kTenant, ""})};
    router().push(account::ActivationRoute(args));
    settle();
    SetNewPinPage* setPin = continueWith(QString::fromLatin1(c.user), kCode);
    ASSERT_NE(setPin, nullptr);
    standinControl({{"command", "clearRecords"}});
    activateWith(QStringLiteral("Herbst-2026x"), QStringLiteral("Herbst-2026x"),
                 /*byKeyboard=*/true);
    ASSERT_TRUE(runUntil(
        [] { return dynamic_cast<ActivationSuccessRoute*>(top()) != nullptr && !loadingShown(); }));
    auto* success = dynamic_cast<ActivationSuccessRoute*>(top());
    auto* title = widgetOf<kit::WlaPrimaryText>(success);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QString::fromUtf8(c.title));
    ASSERT_TRUE(success->page()->button()->hasFocus());

    QStringList walk{name(QApplication::focusWidget())};
    for (int i = 0; i < c.presses; ++i) {
      QWidget* focused = QApplication::focusWidget();
      QTest::keyClick(focused != nullptr ? focused : static_cast<QWidget*>(root_),
                      c.backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                      c.backwards ? Qt::ShiftModifier : Qt::NoModifier);
      settle();
      walk << name(QApplication::focusWidget());
      EXPECT_TRUE(QApplication::focusWidget() != nullptr &&
                  success->isAncestorOf(QApplication::focusWidget()))
          << walk.join(QStringLiteral(" -> ")).toStdString();
    }
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("xyz"));
    settle();
    EXPECT_EQ(setPin->newPinField()->heldCharacters().join(QString()),
              QStringLiteral("Herbst-2026x"));
    EXPECT_EQ(setPin->confirmPinField()->heldCharacters().join(QString()),
              QStringLiteral("Herbst-2026x"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(navigator().routeNames().join(u',').toStdString(), "DashboardRoute");
    EXPECT_EQ(std::ranges::count(rododez::testing::requestIds(), 229), 1);
    EXPECT_FALSE(popupOnTop().has_value());
    EXPECT_TRUE(enrolledUsers().contains(QStringLiteral("skelmar/") +
                                         QString::fromLatin1(c.user).toUpper()));
  }
  l10n::S::load(l10n::AppLocale(QStringLiteral("de")));
}

// Keyboard alone, on screens whose every control is named: a user is added by Tab, typing and
// Enter from the activation screen through the set-new-PIN page and the success panel.
TEST_F(Enrolment, AUserIsAddedByKeyboardAloneOnScreensWhoseControlsAreNamed) {
  ensureAliceEnrolled();
  router().replaceAll({loginRoute()});
  account::ActivationRouteArgs args;
  args.isAddUserFlow = true;
  args.usersList = {
      std::make_shared<const shell::UserDetails>(shell::UserDetails{"ALICE", kTenant, ""})};
  router().push(account::ActivationRoute(args));
  settle();
  ASSERT_NE(activationPage(), nullptr);
  const auto expectNamed = [](const char* screen) {
    const auto findings = rododez::testing::accessibilityFindings(root_);
    EXPECT_TRUE(findings.empty()) << screen << "\n"
                                  << rododez::testing::describe(findings).toStdString();
    for (const QString& text : rododez::testing::accessibleTexts(root_)) {
      EXPECT_FALSE(text.contains(kCode) || text.contains(QStringLiteral("Herbst-2026x")))
          << screen << ": " << text.toStdString();
    }
  };
  const auto tabTo = [](QWidget* target) {
    for (int i = 0; i < 16 && QApplication::focusWidget() != target; ++i) {
      QWidget* focused = QApplication::focusWidget();
      QTest::keyClick(focused != nullptr ? focused : static_cast<QWidget*>(root_), Qt::Key_Tab);
      settle();
    }
    return QApplication::focusWidget() == target;
  };
  const auto typeHere = [](const QString& text) {
    QTest::keyClicks(QApplication::focusWidget(), text);
    settle();
  };
  const auto enter = [] {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
  };

  expectNamed("activation");
  ASSERT_TRUE(tabTo(activationPage()->usernameField()->lineEdit()));
  typeHere(QStringLiteral("carol"));
  ASSERT_TRUE(tabTo(activationPage()->activationCodeField()->lineEdit()));
  typeHere(kCode);
  expectNamed("activation filled");
  enter();
  SetNewPinPage* setPin = setNewPinPage();
  ASSERT_NE(setPin, nullptr);
  expectNamed("set new PIN");
  ASSERT_TRUE(tabTo(setPin->newPinField()->field()));
  typeHere(QStringLiteral("Herbst-2026x"));
  enter();
  ASSERT_EQ(QApplication::focusWidget(), setPin->confirmPinField()->field());
  typeHere(QStringLiteral("Herbst-2026x"));
  expectNamed("set new PIN filled");
  enter();
  ASSERT_TRUE(runUntil(
      [] { return dynamic_cast<ActivationSuccessRoute*>(top()) != nullptr && !loadingShown(); }));
  expectNamed("activation success");
  auto* done = dynamic_cast<ActivationSuccessRoute*>(top())->page()->button();
  ASSERT_TRUE(tabTo(done));
  enter();
  EXPECT_EQ(navigator().routeNames(), QStringList{"DashboardRoute"});
  expectNamed("dashboard");
  EXPECT_TRUE(enrolledUsers().contains(QStringLiteral("skelmar/CAROL")));
}

}  // namespace
}  // namespace rododez::app::activation_e2e
