// The program as composed at start-up: the root view provides the update state machine, the
// login and set-PIN pages look it up as they are built, engine runtime errors reach the user from
// then on, and the set-PIN page's update statuses lead through the real prompt.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>

#include "account/features/activation/ui/activation_page.h"
#include "account/features/login/ui/login_page.h"
#include "account/features/set_new_pin/ui/activation_success_page.h"
#include "account/features/set_new_pin/ui/set_new_pin_page.h"
#include "account/features/update/state_management/update_bloc.h"
#include "account/features/update/ui/update_necessary_warning_widget.h"
#include "app/application.h"
#include "fakes/event_loop.h"
#include "fakes/popup_press.h"
#include "fakes/program_start.h"
#include "fakes/standin_client.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/inputs/wla_password_input_field.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/inputs/wla_text_input_field.h"
#include "l10n/generated/l10n.h"
#include "platform/clock.h"
#include "shell/core/services/app_size_service.h"
#include "shell/features/popup/ui/popup_views.h"

// A namespace of its own: its file-local names share a unit with other tests of its program.
namespace rododez::app::update_wiring {
namespace {

using namespace std::chrono_literals;
using rododez::testing::await;
using rododez::testing::runUntil;
using rododez::testing::settle;
using rododez::testing::standinControl;

const QString kTenant = QStringLiteral("skelmar");
const QString kCode = QStringLiteral("ACT-21");

template <typename T>
T* findIn(QWidget* root) {
  if (root == nullptr) return nullptr;
  if (auto* self = dynamic_cast<T*>(root)) return self;
  for (QWidget* child : root->findChildren<QWidget*>()) {
    if (auto* typed = dynamic_cast<T*>(child)) return typed;
  }
  return nullptr;
}

int requestsOf(int eventId) {
  int count = 0;
  for (const auto& request : standinControl({{"command", "status"}}).value("requests").toArray()) {
    if (request.toObject().value("eventId").toInt() == eventId) ++count;
  }
  return count;
}

// One program for the whole file: the configuration and the registry are read once per run.
class UpdateWiring : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new QTemporaryDir;
    clock_ = new platform::ManualClock;
    root_ = rododez::testing::startProgram(*data_, clock_);
    ASSERT_NE(root_, nullptr);
    account::ActivationSuccessRoute::setTransitionDuration(0);
    startStates_ = root_->appInitBloc().listen([](const shell::AppInitState& state) {
      if (std::holds_alternative<shell::LoginRequired>(state) ||
          std::holds_alternative<shell::ActivationRequired>(state)) {
        ++startsRead_;
      }
    });
    standinControl({{"command", "setActivationCode"}, {"code", kCode}});
    // One second after the splash page the engine starts; nobody is enrolled yet.
    ASSERT_TRUE(rododez::testing::openProgram(*root_, *clock_, QStringLiteral("WelcomeRoute")));
  }
  static void TearDownTestSuite() {
    startStates_.cancel();
    delete root_;
    settle();
  }

  static framework::Navigator& navigator() { return root_->navigator(); }
  static shell::AppRouter& router() {
    return *framework::ServiceRegistry::instance().get<shell::AppRouter>();
  }
  static QWidget* top() { return navigator().currentWidget(); }

  // A restart of the state machine can route twice: at once when the engine asks for a login, and
  // again when the state machine has read the restart's own result, which replaces the page and any
  // popup over it. A test that looks at the page or shows a popup waits for the second.
  static bool restartRead(int startsBefore, const QStringList& routes) {
    if (!runUntil([&] { return startsRead_ > startsBefore; })) return false;
    settle();
    return runUntil([&] { return navigator().routeNames() == routes; });
  }

  static QString popupTitle() {
    auto* title = findIn<shell::PopupTitle>(top());
    return title != nullptr ? title->text() : QString();
  }
  static void press(const QString& label) { rododez::testing::pressPopupButton(top(), label); }
  static void tap(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
  }
  // Escape pressed and released where the keyboard is, as a user would.
  static void pressEscape() {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused != nullptr ? focused : static_cast<QWidget*>(root_), Qt::Key_Escape);
    settle();
  }
  static void save(const char* name) {
    for (int i = 0; i < 10; ++i) settle();
    QDir().mkpath(RODODEZ_SCREENS_DIR);
    root_->grab().save(QStringLiteral(RODODEZ_SCREENS_DIR "/%1.png").arg(QLatin1String(name)));
  }

  // Enrols `name` on a fresh activation screen (of the add-user flow, over the login screen, when
  // `addUser`) while the engine answers the activation with
  // `status`.
  static void activate(const QString& name, int status, bool addUser) {
    if (addUser) {
      account::ActivationRouteArgs args;
      args.isAddUserFlow = true;
      router().replaceAll({shell::LoginRoute(shell::LoginRouteArgs{})});
      router().push(account::ActivationRoute(args));
    } else {
      router().replaceAll({account::ActivationRoute()});
    }
    settle();
    auto* activation = dynamic_cast<account::ActivationPage*>(top());
    ASSERT_NE(activation, nullptr);
    QTest::keyClicks(activation->usernameField()->lineEdit(), name);
    QTest::keyClicks(activation->activationCodeField()->lineEdit(), kCode);
    settle();
    tap(activation->continueButton());
    auto* setPin = dynamic_cast<account::SetNewPinPage*>(top());
    ASSERT_NE(setPin, nullptr);
    standinControl(
        {{"command", "scriptReply"}, {"requestId", addUser ? 229 : 226}, {"status", status}});
    QTest::keyClicks(setPin->newPinField()->field(), QStringLiteral("Abcdef1!"));
    QTest::keyClicks(setPin->confirmPinField()->field(), QStringLiteral("Abcdef1!"));
    settle();
    tap(setPin->activateButton());
  }

  static inline QTemporaryDir* data_ = nullptr;
  static inline platform::ManualClock* clock_ = nullptr;
  static inline shell::MyWidget* root_ = nullptr;
  static inline platform::Subscription startStates_;
  static inline int startsRead_ = 0;  // login and activation states published
};

TEST_F(UpdateWiring, AClosedNecessaryUpdateReturnsToTheActivationScreenWithTheWarning) {
  const l10n::S& s = l10n::S::current();
  standinControl({{"command", "setUpdateInformation"},
                  {"status", 8},
                  {"downloadUrl", "https://cdn.example/RododezSetup.exe"},
                  {"digest", QString("ab").repeated(32)}});
  standinControl({{"command", "clearRecords"}});
  // Nobody is enrolled: the first user's activation, and no page has looked the update state
  // machine up yet; the set-PIN page does as it is built.
  EXPECT_FALSE(root_->providers().isCreated<account::UpdateBloc>());
  activate(QStringLiteral("carol"), 8, false);
  EXPECT_TRUE(root_->providers().isCreated<account::UpdateBloc>());
  ASSERT_TRUE(runUntil([&] { return popupTitle() == s.update_necessary_title(); }));
  press(s.update_close());
  ASSERT_TRUE(runUntil([&] {
    return navigator().routeNames() == QStringList{"ActivationRoute"} && requestsOf(47) == 1;
  }));
  auto* activation = dynamic_cast<account::ActivationPage*>(top());
  ASSERT_NE(activation, nullptr);
  auto* warning =
      dynamic_cast<account::UpdateNecessaryWarningWidget*>(activation->updateNecessaryWarning());
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->text(), s.update_necessary_warning());
  save("activation_update_necessary_warning");
}

TEST_F(UpdateWiring, TheLoginPageLooksTheStateMachineUpAndRuntimeErrorsReachTheUser) {
  auto repo = framework::ServiceRegistry::instance().get<bridge::SdkHandlerRepo>();
  ASSERT_TRUE(
      await(repo->activateWithPinFlow(kCode, true, "Abcdef1!", kTenant, "alice")).has_value());
  int starts = startsRead_;
  root_->appInitBloc().add(shell::RestartAppSdk{});
  ASSERT_TRUE(restartRead(starts, {"LoginRoute"}));
  EXPECT_TRUE(root_->providers().isCreated<account::UpdateBloc>());
  const auto update = account::UpdateBloc::of(top());
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(account::UpdateBloc::of(root_), update);

  // A runtime error: its popup; OK restarts the engine and routes to the login page again.
  const l10n::S& s = l10n::S::current();
  standinControl({{"command", "clearRecords"}});
  standinControl({{"command", "postRuntimeError"}, {"code", 500000031}});
  ASSERT_TRUE(runUntil([&] { return popupTitle() == s.activationMessages_labelError(); }));
  starts = startsRead_;
  press(QStringLiteral("OK"));
  ASSERT_TRUE(restartRead(starts, {"LoginRoute"}));
  EXPECT_EQ(requestsOf(47), 1);

  // A necessary update whose address is not https: the sender is called back with true and the
  // engine restarts.
  standinControl({{"command", "clearRecords"}});
  standinControl({{"command", "setUpdateInformation"},
                  {"status", 8},
                  {"downloadUrl", "http://cdn.example/setup.exe"}});
  std::vector<bool> closes;
  update->add(account::ShowUpdatePopEvent{
      true, {QStringLiteral("alice"), kTenant}, [&](bool warn) { closes.push_back(warn); }, false});
  ASSERT_TRUE(runUntil([&] { return !closes.empty() && requestsOf(47) == 1; }));
  EXPECT_EQ(closes, std::vector<bool>{true});
  EXPECT_EQ(navigator().routeNames(), QStringList{"LoginRoute"});
  // The restarted engine's login prompt reaches the program before the customer types a PIN (a
  // prompt after it would end that login as one the restart cancelled).
  const auto letTheLoginPromptArrive = [] {
    for (int i = 0; i < 3; ++i) {
      standinControl({{"command", "engineState"}});
      for (int j = 0; j < 8; ++j) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
      }
    }
  };
  letTheLoginPromptArrive();

  // The login screen's own hand-over: a necessary update closed leaves the login screen with the
  // banner; an available one postponed leads to the dashboard.
  standinControl({{"command", "setUpdateInformation"},
                  {"status", 8},
                  {"downloadUrl", "https://cdn.example/RododezSetup.exe"},
                  {"digest", QString("ab").repeated(32)}});
  auto* login = dynamic_cast<account::LoginPage*>(top());
  ASSERT_NE(login, nullptr);
  const auto submit = [&](int status) {
    standinControl({{"command", "scriptReply"}, {"requestId", 27}, {"status", status}});
    QTest::keyClicks(login->pinField()->field(), QStringLiteral("Abcdef1!"));
    QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
    settle();
  };
  submit(8);
  ASSERT_TRUE(runUntil([&] { return popupTitle() == s.update_necessary_title(); }));
  press(s.update_close());
  ASSERT_TRUE(runUntil([&] {
    return login->updateNecessaryWarning() != nullptr &&
           login->updateNecessaryWarning()->isVisible();
  }));
  EXPECT_NE(findIn<account::UpdateNecessaryWarningWidget>(login->updateNecessaryWarning()),
            nullptr);
  EXPECT_EQ(top(), login);
  save("login_update_necessary_warning");

  letTheLoginPromptArrive();
  submit(1);
  ASSERT_TRUE(runUntil([&] { return popupTitle() == s.update_available_title(); }));
  press(s.update_later());
  ASSERT_TRUE(runUntil([&] { return navigator().routeNames() == QStringList{"DashboardRoute"}; }));
}

TEST_F(UpdateWiring, AnActivationWithAnAvailableUpdateLeadsThroughThePromptAndTheSuccessPanel) {
  const l10n::S& s = l10n::S::current();
  standinControl({{"command", "setUpdateInformation"},
                  {"status", 1},
                  {"downloadUrl", "https://cdn.example/RododezSetup.exe"},
                  {"digest", QString("ab").repeated(32)},
                  {"remainingSeconds", 86400}});
  activate(QStringLiteral("bob"), 1, true);
  ASSERT_TRUE(runUntil([&] { return popupTitle() == s.update_available_title(); }))
      << navigator().routeNames().join(",").toStdString() << " / " << popupTitle().toStdString()
      << " / 226 sent: " << requestsOf(226) << " / 21 sent: " << requestsOf(21);
  // The way from an activation restarts the idle timer.
  bool timerStarted = false;
  auto timer = root_->timeOutBloc().listen([&](const shell::TimeOutState& state) {
    timerStarted = timerStarted || std::holds_alternative<shell::TimerActive>(state);
  });
  // Escape leaves both the prompt and the panel after it: each waits for its own buttons.
  pressEscape();
  ASSERT_EQ(popupTitle(), s.update_available_title());
  press(s.update_later());
  auto* success = dynamic_cast<account::ActivationSuccessRoute*>(top());
  ASSERT_NE(success, nullptr);
  EXPECT_TRUE(runUntil([&] { return timerStarted; }));
  pressEscape();
  ASSERT_EQ(top(), success);
  tap(success->page()->button());
  ASSERT_TRUE(runUntil([&] { return navigator().routeNames() == QStringList{"DashboardRoute"}; }));
}

}  // namespace
}  // namespace rododez::app::update_wiring
