// Every account flow against every wrong answer of the engine: the running program over the
// stand-in engine, three enrolled users, and for each flow a table of its engine steps times the
// answers a misbehaving engine gives (each status of the reply's enumeration, fields absent, an
// event of another class, no answer, the answer twice, the answer after the screen has gone, markup
// and direction controls, an engine restart). After every cell the customer's invariants hold: no
// user lost without the engine's word, no stuck screen, nothing unreadable shown, no secret
// written anywhere, the stored state whole.
//
// CI runs a fixed sample of the statuses (every step and every other answer in full); the whole
// table runs with RODODEZ_FULL_MATRIX=1.

#include "account/account_test_support.h"
#include "account/features/activation/ui/activation_page.h"
#include "account/features/change_pin/ui/change_pin_page.h"
#include "account/features/dashboard/ui/dashboard_page.h"
#include "account/features/edit_user/ui/edit_user_page.h"
#include "account/features/factory_reset/ui/factory_reset_page.h"
#include "account/features/login/ui/login_page.h"
#include "account/features/set_new_pin/ui/set_new_pin_page.h"
#include "account/features/settings/ui/settings_page.h"
#include "fakes/flow_invariants.h"
#include "fakes/secret_watch.h"
#include "kit/buttons/wla_icon_button.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/wla_password_input_field.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/inputs/wla_text_input_field.h"
#include "kit/inputs/wla_username_dropdown.h"
#include "kit/layouts/items/wla_menu_item.h"
#include "shell/features/loading_indicator/state_management/loading_indicator_bloc.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>

namespace rododez::account::testing::engine_matrix {
namespace {

using namespace std::chrono_literals;

const QList<std::pair<QString, QString>> kUsers = {
    {"alice", "135790"}, {"bob", "246801"}, {"carol", "975310"}};
// The PIN change alternates between the enrolled PIN and this one.
constexpr const char* kOtherPin = "Neu2024pass";
constexpr const char* kThirdPin = "Zweit2025pass";
constexpr const char* kNewUser = "dave";
constexpr const char* kNewUserPin = "Herbst2026!";

// Statuses the engine leaves a request carried out with (the stand-in's proceeding statuses).
bool proceeds(int status) {
  return status == 0 || status == 1 || status == 31 || status == 42 || status == 43;
}

// One answer of the table: a status, or a hostile kind.
struct Answer {
  QString name;
  std::optional<int> status;
  QString hostile;

  [[nodiscard]] QJsonObject script(int requestId) const {
    QJsonObject command{{"requestId", requestId}};
    if (status) {
      command.insert("status", *status);
    } else {
      command.insert("hostile", hostile);
      if (hostile == "markup")
        command.insert("text", QString::fromUtf16(rododez::testing::kHostileText));
    }
    return command;
  }
  // Whether the engine carries the request out (and answers, sooner or later).
  [[nodiscard]] bool carriedOut() const {
    if (status) return proceeds(*status);
    return hostile == "twice" || hostile == "late";
  }
};

bool fullMatrix() { return qEnvironmentVariableIntValue("RODODEZ_FULL_MATRIX") == 1; }

// Every status of the reply's enumeration (53 is the schema's value without a counterpart), or a
// fixed sample that still meets each way a screen reads a status: success, the update statuses,
// a proceeding status, the ones with their own texts or actions, one without, one outside.
std::vector<Answer> answers() {
  std::vector<Answer> all;
  const std::vector<int> sample = {0, 1, 5, 8, 27, 31, 33, 39, 52, 53};
  std::vector<int> statuses;
  if (fullMatrix()) {
    for (int s = 0; s <= 53; ++s) statuses.push_back(s);
  } else {
    statuses = sample;
  }
  for (int s : statuses) all.push_back({QStringLiteral("status %1").arg(s), s, {}});
  for (const char* kind :
       {"absentFields", "otherEvent", "never", "twice", "late", "markup", "restart"}) {
    all.push_back({QString::fromLatin1(kind), std::nullopt, QString::fromLatin1(kind)});
  }
  return all;
}

struct Step {
  int requestId;
  const char* name;
  // A status the login is answered with first (the update prompt follows a login), if any.
  std::optional<int> loginStatus;
};

// A flow: how it is driven from the login screen up to its step, and what its success may change.
struct Flow {
  const char* name;
  std::vector<Step> steps;
  std::function<void(const Step&)> drive;
  // Whether this flow's success removes users or enrols one.
  bool removes = false;
  bool enrols = false;
  bool everyUser = false;
};

class EngineMatrix : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    watch_ = new rododez::testing::SecretWatch();
    for (const auto& [user, pin] : kUsers) watch_->addSecret(user + " PIN", pin);
    watch_->addSecret("other PIN", kOtherPin);
    watch_->addSecret("third PIN", kThirdPin);
    watch_->addSecret("new user's PIN", kNewUserPin);
    watch_->addSecret("activation code", kActivationCode);
    RunningApp::start(kUsers);
    watch_->watchFolder(control({{"command", "engineState"}}).value("storagePath").toString());
    useLanguage("de");
    for (const auto& [user, pin] : kUsers) pins_[user] = pin;
  }
  static void TearDownTestSuite() {
    RunningApp::stop();
    const QStringList leaks = watch_->leaks();
    EXPECT_TRUE(leaks.isEmpty()) << leaks.join('\n').toStdString();
    delete watch_;
    watch_ = nullptr;
  }

  static RunningApp& app() { return RunningApp::instance(); }

  static void click(QWidget* widget) {
    if (widget == nullptr) return;
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
  }
  static QString selectedUser() {
    LoginPage* login = app().page<LoginPage>();
    return login == nullptr ? QString() : login->bloc().state().selectedUser.userId;
  }

  // Back to the login screen with the three users, each with a PIN the test knows.
  static void reset() {
    control({{"command", "clearScripts"}});
    app().root().loadingIndicatorBloc().add(shell::HideLoadingIndicatorEvent{});
    settle();
    auto repo = app().registry().get<bridge::SdkHandlerRepo>();
    // The program's engine is a fresh instance, which knows no activation code yet.
    control({{"command", "setActivationCode"}, {"code", kActivationCode}});
    if (engineUsers().contains(kNewUser)) {
      ASSERT_TRUE(QCoro::waitFor(repo->removeUser(kTenant, kNewUser)).has_value());
    }
    for (const auto& [userId, pin] : kUsers) {
      if (engineUsers().contains(userId)) continue;
      pins_[userId] = pin;
      const auto added = QCoro::waitFor(
          repo->activateMultiUserWithPinFlow(kActivationCode, true, pin, kTenant, userId));
      ASSERT_TRUE(added.has_value() && *added && (*added)->status == schema::StatusType::ok)
          << userId.toStdString() << " not enrolled again";
    }
    ASSERT_TRUE(app().restartToLogin());
    drain();
    control({{"command", "clearRecords"}});
  }

  // Logs the selected user in; false when the dashboard does not come.
  static bool logIn() {
    LoginPage* login = app().page<LoginPage>();
    if (login == nullptr) return false;
    QTest::keyClicks(login->pinField()->field(), pins_[selectedUser()]);
    QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
    return app().waitForStack({"DashboardRoute"});
  }

  static SettingsPage* dashboardSettings() {
    if (!logIn()) return nullptr;
    auto* dashboard = app().page<DashboardPage>();
    if (dashboard == nullptr) return nullptr;
    QTest::mouseClick(dashboard->header()->trailingButton(), Qt::LeftButton);
    if (!app().waitForStack({"DashboardRoute", "SettingsRoute"})) return nullptr;
    return app().page<SettingsPage>();
  }

  static std::vector<Flow> flows() {
    std::vector<Flow> all;
    all.push_back({"PIN login", {{27, "login", std::nullopt}}, [](const Step&) {
                     LoginPage* login = app().page<LoginPage>();
                     ASSERT_NE(login, nullptr);
                     QTest::keyClicks(login->pinField()->field(), pins_[selectedUser()]);
                     QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
                   }});
    all.push_back({"update prompt",
                   {{21, "update information after an available update", 1},
                    {21, "update information after a necessary update", 8}},
                   [](const Step& step) {
                     scriptReply({{"requestId", 27}, {"status", *step.loginStatus}});
                     LoginPage* login = app().page<LoginPage>();
                     ASSERT_NE(login, nullptr);
                     QTest::keyClicks(login->pinField()->field(), pins_[selectedUser()]);
                     QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
                   }});
    all.push_back(
        {"PIN change",
         {{19, "start", std::nullopt}, {20, "new PIN", std::nullopt}},
         [](const Step&) {
           const QString user = selectedUser();
           SettingsPage* settings = dashboardSettings();
           ASSERT_NE(settings, nullptr);
           click(settings->changePinEntry());
           ASSERT_TRUE(app().waitForStack({"DashboardRoute", "SettingsRoute", "ChangePinRoute"}));
           auto* page = app().page<ChangePinPage>();
           const QString current = pins_[user];
           const QString fresh = current == kOtherPin ? QString(kThirdPin) : QString(kOtherPin);
           pinChangeUser_ = user;
           pinChangeTo_ = fresh;
           QTest::keyClicks(page->currentPinField()->field(), current);
           QTest::keyClicks(page->newPinField()->field(), fresh);
           QTest::keyClicks(page->confirmPinField()->field(), fresh);
           settle();
           click(page->changeButton());
         }});
    all.push_back({"user removal",
                   {{11, "start", std::nullopt}, {12, "user id", std::nullopt}},
                   [](const Step&) {
                     LoginPage* login = app().page<LoginPage>();
                     ASSERT_NE(login, nullptr);
                     click(login->usernameDropdown()->field());
                     click(login->usernameDropdown()->actionRows().value(1));
                     ASSERT_TRUE(app().waitForStack({"LoginRoute", "EditUserRoute"}));
                     EditUserPage* page = app().page<EditUserPage>();
                     ASSERT_GE(page->rows().size(), 2) << engineUsers().join(",").toStdString();
                     click(page->rows().value(1)->trailingButton());
                     ASSERT_TRUE(runUntil([] { return app().popup().has_value(); }));
                     QTest::mouseClick(app().popup()->buttons.at(1), Qt::LeftButton);
                   },
                   true});
    all.push_back(
        {"factory reset",
         {{11, "start", std::nullopt}, {12, "user id", std::nullopt}},
         [](const Step&) {
           LoginPage* login = app().page<LoginPage>();
           ASSERT_NE(login, nullptr);
           click(login->header()->trailingButton());
           ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute"}));
           click(app().page<SettingsPage>()->factoryResetEntry());
           ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute", "FactoryResetRoute"}));
           QTest::mouseClick(app().page<FactoryResetPage>()->resetButton(), Qt::LeftButton);
         },
         true,
         false,
         true});
    all.push_back({"logout", {{47, "restart", std::nullopt}}, [](const Step&) {
                     SettingsPage* settings = dashboardSettings();
                     ASSERT_NE(settings, nullptr);
                     QTest::mouseClick(settings->logoutButton(), Qt::LeftButton);
                   }});
    all.push_back({"enrolment by activation code",
                   {{229, "add user", std::nullopt}},
                   [](const Step&) {
                     LoginPage* login = app().page<LoginPage>();
                     ASSERT_NE(login, nullptr);
                     click(login->usernameDropdown()->field());
                     click(login->usernameDropdown()->actionRows().value(0));
                     ASSERT_TRUE(app().waitForStack({"LoginRoute", "ActivationRoute"}));
                     auto* activation = app().page<ActivationPage>();
                     QTest::keyClicks(activation->usernameField()->lineEdit(), kNewUser);
                     QTest::keyClicks(activation->activationCodeField()->lineEdit(),
                                      kActivationCode);
                     settle();
                     click(activation->continueButton());
                     ASSERT_TRUE(runUntil([] { return app().page<SetNewPinPage>() != nullptr; }));
                     auto* setPin = app().page<SetNewPinPage>();
                     QTest::keyClicks(setPin->newPinField()->field(), kNewUserPin);
                     QTest::keyClicks(setPin->confirmPinField()->field(), kNewUserPin);
                     settle();
                     click(setPin->activateButton());
                   },
                   false,
                   true});
    return all;
  }

  // Runs one flow over its table and checks every cell.
  static void runFlow(const char* name) {
    std::optional<Flow> flow;
    for (Flow& candidate : flows()) {
      if (QLatin1String(candidate.name) == QLatin1String(name)) flow = candidate;
    }
    ASSERT_TRUE(flow.has_value());
    int cells = 0;
    for (const Step& step : flow->steps) {
      for (const Answer& answer : answers()) {
        SCOPED_TRACE(QStringLiteral("%1, step %2 (%3), answer %4")
                         .arg(flow->name)
                         .arg(step.requestId)
                         .arg(step.name, answer.name)
                         .toStdString());
        runCell(*flow, step, answer);
        ++cells;
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
    std::printf("%s: %d cells\n", name, cells);
  }

  static void runCell(const Flow& flow, const Step& step, const Answer& answer) {
    ASSERT_NO_FATAL_FAILURE(reset());
    const QJsonObject before = control({{"command", "engineState"}});
    const QStringList usersBefore = rododez::testing::usersOf(before);
    const int pinChangesBefore = before.value("pinChanges").toInt();
    scriptReply(answer.script(step.requestId));
    flow.drive(step);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_TRUE(runUntil([&] { return requested(step.requestId); }))
        << "the flow never reached its step";
    drain();
    if (answer.hostile == "late") {
      // The screen goes before the answer comes: the engine restarts the way the error popups and
      // the idle time-out restart it, and then the held reply arrives.
      EXPECT_TRUE(runUntil([] {
        return control({{"command", "engineState"}}).value("heldReplies").toInt() > 0;
      }));
      app().root().appInitBloc().add(shell::RestartAppSdk{});
      EXPECT_TRUE(runUntil([] { return app().navigator().currentName() == "LoginRoute"; }));
      drain();
      control({{"command", "releaseHeld"}});
      drain();
    }
    // The flows' own time-outs and delays (tap locks, the result delays) run out.
    for (int i = 0; i < 3; ++i) {
      app().clock().advance(1s);
      drain();
    }
    checkCell(flow, step, answer, usersBefore, pinChangesBefore);
  }

  static void checkCell(const Flow& flow, const Step& step, const Answer& answer,
                        const QStringList& usersBefore, int pinChangesBefore) {
    QJsonObject after = control({{"command", "engineState"}});
    QStringList users = rododez::testing::usersOf(after);
    if (after.value("pinChanges").toInt() != pinChangesBefore) pins_[pinChangeUser_] = pinChangeTo_;
    // (1) No user goes unless the engine removed it and said so; enrolment only adds.
    // In a factory reset only the first removal meets the table's answer; the others go as the
    // engine says, so a refused first removal leaves its user.
    for (const QString& user : usersBefore) {
      if (users.contains(user)) continue;
      EXPECT_TRUE(flow.removes) << user.toStdString() << " was removed";
    }
    if (flow.removes && step.requestId == 12 && !answer.carriedOut()) {
      EXPECT_FALSE(users.isEmpty()) << "a removal the engine refused took its user";
      if (!flow.everyUser) {
        EXPECT_EQ(users, usersBefore) << "a removal the engine refused took its user";
      }
    }
    for (const QString& user : users) {
      if (!usersBefore.contains(user)) {
        EXPECT_TRUE(flow.enrols) << user.toStdString() << " appeared";
      }
    }
    // The login screen hides no user the engine holds, unless the engine answered the removal
    // with success (an absent status reads as success). A user listed after a refusal is
    // conservative: the engine's answer did not say it went.
    if (LoginPage* login = app().page<LoginPage>();
        login != nullptr && app().navigator().currentName() == "LoginRoute") {
      QStringList listed;
      for (const auto& user : login->bloc().state().usersList) {
        listed << QStringLiteral("%1/%2").arg(user->tenantId, user->userId);
      }
      const bool answeredRemoved =
          flow.removes && step.requestId == 12 && answer.hostile == "absentFields";
      for (const QString& user : users) {
        if (!answeredRemoved) {
          EXPECT_TRUE(listed.contains(user)) << user.toStdString() << " is not listed";
        }
      }
    }
    // (3, 4) The screen on top can be read and left. A reply that never comes (or one of another
    // class, which no wait takes) leaves its request pending: the program sets no time-out on its
    // own waits, so the loading indicator stays, and nothing else may have happened. The engine's
    // restart ends every such wait: after it the customer can leave as after any other answer, and
    // the users are still those the engine holds.
    const bool pendingForEver = answer.hostile == "never" || answer.hostile == "otherEvent";
    if (pendingForEver && app().loadingShown()) {
      EXPECT_TRUE(users == usersBefore) << "a request left unanswered changed the users";
      control({{"command", "restartEngine"}});
      drain();
      EXPECT_TRUE(runUntil([] { return !app().loadingShown(); }))
          << "the engine's restart left the loading indicator up";
      drain();
      after = control({{"command", "engineState"}});
      users = rododez::testing::usersOf(after);
      EXPECT_TRUE(users == usersBefore) << "the restart that ended a wait changed the users";
    }
    const QStringList faults =
        rododez::testing::screenFaults(app().navigator().currentWidget(), app().loadingShown());
    EXPECT_TRUE(faults.isEmpty()) << app().navigator().routeNames().join(" > ").toStdString()
                                  << ": " << faults.join("; ").toStdString();
    // (6) The stored state is what the engine holds.
    const QStringList stored =
        rododez::testing::storedStateFaults(after.value("storagePath").toString(), users);
    EXPECT_TRUE(stored.isEmpty()) << stored.join("; ").toStdString();
  }

  static inline rododez::testing::SecretWatch* watch_ = nullptr;
  static inline std::map<QString, QString> pins_;
  static inline QString pinChangeUser_;
  static inline QString pinChangeTo_;
};

TEST_F(EngineMatrix, PinLogin) { runFlow("PIN login"); }
TEST_F(EngineMatrix, UpdatePrompt) { runFlow("update prompt"); }
TEST_F(EngineMatrix, PinChange) { runFlow("PIN change"); }
TEST_F(EngineMatrix, UserRemoval) { runFlow("user removal"); }
TEST_F(EngineMatrix, FactoryReset) { runFlow("factory reset"); }
TEST_F(EngineMatrix, Logout) { runFlow("logout"); }
TEST_F(EngineMatrix, EnrolmentByActivationCode) { runFlow("enrolment by activation code"); }

}  // namespace
}  // namespace rododez::account::testing::engine_matrix
