// A press that sends a request to the engine sends it once: pressed again while the request is on
// its way, or after the engine carried it out while the screen is still there (covered by a
// popup or a panel), by mouse, Return or Space, its button sends nothing more. And an activation
// the engine refuses because the user is enrolled already ends on that user's login.

#include "account/account_test_support.h"
#include "account/features/activation/activation_route.h"
#include "account/features/activation/ui/activation_page.h"
#include "account/features/change_pin/ui/change_pin_page.h"
#include "account/features/dashboard/ui/dashboard_page.h"
#include "account/features/edit_user/ui/edit_user_page.h"
#include "account/features/factory_reset/ui/factory_reset_page.h"
#include "account/features/login/ui/login_page.h"
#include "account/features/set_new_pin/ui/activation_success_page.h"
#include "account/features/set_new_pin/ui/set_new_pin_page.h"
#include "account/features/settings/ui/settings_page.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/wla_password_input_field.h"
#include "kit/inputs/wla_pin_code_field.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/inputs/wla_text_input_field.h"
#include "kit/inputs/wla_username_dropdown.h"
#include "kit/layouts/items/wla_menu_item.h"
#include "kit/texts/wla_texts.h"
#include "kit/utils/tap_lock.h"
#include "shell/features/popup/ui/popup_views.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace rododez::account::testing {
namespace {

// Upper case, as the activation screen writes every user name.
const QList<std::pair<QString, QString>> kEnrolled = {
    {"ALICE", "Start-2468"}, {"BOB", "Start-1357"}, {"CAROL", "Start-9753"}};
constexpr const char* kFreshPin = "Neu-2024pass";

enum class Press { mouse, returnKey, space };
constexpr Press kPresses[] = {Press::mouse, Press::returnKey, Press::space};

const char* nameOf(Press press) {
  switch (press) {
    case Press::mouse: return "mouse";
    case Press::returnKey: return "Return";
    case Press::space: return "Space";
  }
  return "";
}

int heldReplies() { return control({{"command", "engineState"}}).value("heldReplies").toInt(); }

long sent(int eventId) { return std::ranges::count(requestIds(), eventId); }

class SingleSendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RunningApp::start(kEnrolled);
    for (const auto& [user, pin] : kEnrolled) pins_[user] = pin;
  }
  static void TearDownTestSuite() { RunningApp::stop(); }

  void SetUp() override {
    useLanguage("de");
    // The program's engine is a fresh instance, which knows no activation code yet.
    control({{"command", "setActivationCode"}, {"code", kActivationCode}});
    control({{"command", "clearScripts"}});
    ASSERT_TRUE(app().restartToLogin());
    control({{"command", "clearRecords"}});
  }
  void TearDown() override {
    control({{"command", "releaseHeld"}});
    control({{"command", "clearScripts"}});
  }

  static RunningApp& app() { return RunningApp::instance(); }

  // Presses a control the way a customer can, past its tap lock: a press the lock swallowed would
  // prove nothing. A covered control gets the press all the same, as the keyboard reaches it.
  static void press(QWidget* widget, Press how) {
    ASSERT_NE(widget, nullptr);
    app().clock().advance(kit::TapLock::kLockTime);
    switch (how) {
      case Press::mouse: QTest::mouseClick(widget, Qt::LeftButton); break;
      case Press::returnKey: QTest::keyClick(widget, Qt::Key_Return); break;
      case Press::space: QTest::keyClick(widget, Qt::Key_Space); break;
    }
    settle();
  }
  static void click(QWidget* widget) { press(widget, Press::mouse); }

  static void type(kit::WlaSecureTextFieldWrapper* field, const QString& text) {
    field->field()->clear();
    QTest::keyClicks(field->field(), text);
    settle();
  }

  static QString selectedUser() {
    LoginPage* login = app().page<LoginPage>();
    return login == nullptr ? QString() : login->bloc().state().selectedUser.userId;
  }

  // Every way the customer can press again sends nothing more: the button by mouse, Return and
  // Space while it is there, Return and Space on whatever holds the focus (the screen the request
  // led to, a control the keyboard finds), and Return in the last field while it is there.
  static void pressEachWayAgain(const QPointer<QWidget>& button, const QPointer<QWidget>& field,
                                int eventId, long expected) {
    for (Press how : kPresses) {
      SCOPED_TRACE(nameOf(how));
      if (!button.isNull()) press(button, how);
      if (how != Press::mouse) {
        if (QWidget* focused = QApplication::focusWidget()) press(focused, how);
      }
      drain();
      EXPECT_EQ(sent(eventId), expected)
          << "on " << app().navigator().routeNames().join(u',').toStdString();
    }
    if (!field.isNull()) {
      app().clock().advance(kit::TapLock::kLockTime);
      QTest::keyClick(field, Qt::Key_Return);
      drain();
      EXPECT_EQ(sent(eventId), expected) << "Return in the last field";
    }
  }

  static bool toDashboard() {
    LoginPage* login = app().page<LoginPage>();
    if (login == nullptr) return false;
    QTest::keyClicks(login->pinField()->field(), pins_[selectedUser()]);
    QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
    return app().waitForStack({"DashboardRoute"});
  }

  // The most pages of that route the stack held at once since `from` in its history.
  static qsizetype mostOnStack(const QString& route, std::size_t from) {
    qsizetype most = 0;
    const auto& history = app().stackHistory();
    for (std::size_t i = from; i < history.size(); ++i)
      most = std::max(most, history[i].count(route));
    return most;
  }

  // Enrols users again through the program's own engine, the first of them as the first user
  // when nobody is left, and shows the login.
  static void enrolAgain(const QList<std::pair<QString, QString>>& users) {
    auto repo = app().registry().get<bridge::SdkHandlerRepo>();
    control({{"command", "setActivationCode"}, {"code", kActivationCode}});
    for (const auto& [user, pin] : users) {
      if (engineUsers().contains(user)) continue;
      const bool first = engineUsers().isEmpty();
      auto result = QCoro::waitFor(
          first ? repo->activateWithPinFlow(kActivationCode, true, pin, kTenant, user)
                : repo->activateMultiUserWithPinFlow(kActivationCode, true, pin, kTenant, user));
      EXPECT_TRUE(result.has_value() && *result && (*result)->status == schema::StatusType::ok)
          << user.toStdString();
      pins_[user] = pin;
      drain();
    }
    EXPECT_TRUE(app().restartToLogin());
  }

  static inline std::map<QString, QString> pins_;
};

// Each button whose press sends the engine a request, pressed once with the engine's answer held,
// then pressed again in each way while the request is on its way, and again once it was carried
// out while the button is still on its screen.
TEST_F(SingleSendTest, ASecondPressOfARequestsButtonSendsNothing) {
  struct Row {
    const char* name;
    int eventId;  // the request the press sends
    // Reaches the screen, fills it, and gives the button (and the field whose Return submits).
    std::function<std::pair<QWidget*, QWidget*>()> reach;
    // What shows the request carried out, once the answer was let through.
    std::function<bool()> carriedOut;
    // Makes the page ready again for a press that would send (fields refilled under the panel
    // or popup that covers it); none where nothing of the page is left to press.
    std::function<void()> refill;
  };
  QPointer<SetNewPinPage> setPin;
  QPointer<ChangePinPage> changePin;
  QString removed;
  const Row rows[] = {
      {"login",
       27,
       [] {
         LoginPage* login = app().page<LoginPage>();
         if (login == nullptr) return std::pair<QWidget*, QWidget*>{};
         QTest::keyClicks(login->pinField()->field(), pins_[selectedUser()]);
         settle();
         return std::pair<QWidget*, QWidget*>{login->loginButton(), login->pinField()->field()};
       },
       [] { return app().waitForStack({"DashboardRoute"}); },
       {}},
      {"set PIN and activate (an added user)", 229,
       [&] {
         LoginPage* login = app().page<LoginPage>();
         if (login == nullptr) return std::pair<QWidget*, QWidget*>{};
         click(login->usernameDropdown()->field());
         click(login->usernameDropdown()->actionRows().at(0));
         if (!app().waitForStack({"LoginRoute", "ActivationRoute"}))
           return std::pair<QWidget*, QWidget*>{};
         ActivationPage* activation = app().page<ActivationPage>();
         QTest::keyClicks(activation->usernameField()->lineEdit(), QStringLiteral("DAVE"));
         QTest::keyClicks(activation->activationCodeField()->lineEdit(), kActivationCode);
         settle();
         click(activation->continueButton());
         setPin = app().page<SetNewPinPage>();
         if (setPin.isNull()) return std::pair<QWidget*, QWidget*>{};
         type(setPin->newPinField(), kFreshPin);
         type(setPin->confirmPinField(), kFreshPin);
         pins_[QStringLiteral("DAVE")] = kFreshPin;
         return std::pair<QWidget*, QWidget*>{setPin->activateButton(),
                                              setPin->confirmPinField()->field()};
       },
       [] {
         return runUntil([&] {
           return dynamic_cast<ActivationSuccessRoute*>(app().navigator().currentWidget()) !=
                  nullptr;
         });
       },
       [&] {
         if (setPin.isNull()) return;
         type(setPin->newPinField(), kFreshPin);
         type(setPin->confirmPinField(), kFreshPin);
       }},
      {"change PIN", 20,
       [&] {
         const QString user = selectedUser();
         if (!toDashboard()) return std::pair<QWidget*, QWidget*>{};
         click(app().page<DashboardPage>()->header()->trailingButton());
         if (!app().waitForStack({"DashboardRoute", "SettingsRoute"}))
           return std::pair<QWidget*, QWidget*>{};
         click(app().page<SettingsPage>()->changePinEntry());
         changePin = app().page<ChangePinPage>();
         if (changePin.isNull()) return std::pair<QWidget*, QWidget*>{};
         type(changePin->currentPinField(), pins_[user]);
         type(changePin->newPinField(), kFreshPin);
         type(changePin->confirmPinField(), kFreshPin);
         pins_[user] = kFreshPin;
         return std::pair<QWidget*, QWidget*>{changePin->changeButton(),
                                              changePin->confirmPinField()->field()};
       },
       [] {
         return runUntil([] { return app().popup().has_value() && !app().loadingShown(); }) &&
                app().popup()->title == "Erfolgreich";
       },
       [&] {
         if (changePin.isNull()) return;
         type(changePin->currentPinField(), kFreshPin);
         type(changePin->newPinField(), QStringLiteral("Noch-2025pass"));
         type(changePin->confirmPinField(), QStringLiteral("Noch-2025pass"));
       }},
      {"remove a user",
       11,
       [&] {
         LoginPage* login = app().page<LoginPage>();
         if (login == nullptr) return std::pair<QWidget*, QWidget*>{};
         click(login->usernameDropdown()->field());
         click(login->usernameDropdown()->actionRows().at(1));
         EditUserPage* edit = app().page<EditUserPage>();
         if (edit == nullptr || edit->rows().isEmpty()) return std::pair<QWidget*, QWidget*>{};
         removed = QStringLiteral("BOB");
         const auto listed = edit->rows();
         const auto row = std::ranges::find_if(listed, [&](const kit::WlaMenuItem* item) {
           return item->titleText()->text() == removed;
         });
         if (row == listed.end()) return std::pair<QWidget*, QWidget*>{};
         click((*row)->trailingButton());
         if (!runUntil([] { return app().popup().has_value(); }) ||
             app().popup()->buttons.size() != 2) {
           return std::pair<QWidget*, QWidget*>{};
         }
         return std::pair<QWidget*, QWidget*>{app().popup()->buttons.at(1), nullptr};
       },
       [&] {
         return runUntil([&] {
           const EditUserPage* edit = app().page<EditUserPage>();
           return edit != nullptr && !app().loadingShown() &&
                  std::ranges::none_of(edit->rows(), [&](const kit::WlaMenuItem* row) {
                    return row->titleText()->text() == removed;
                  });
         });
       },
       {}},
      {"OK of a failed login's popup, which restarts the engine",
       47,
       [] {
         LoginPage* login = app().page<LoginPage>();
         if (login == nullptr) return std::pair<QWidget*, QWidget*>{};
         control({{"command", "scriptReply"}, {"requestId", 27}, {"status", 39}});
         QTest::keyClicks(login->pinField()->field(), pins_[selectedUser()]);
         QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
         if (!runUntil([] { return app().popup().has_value() && !app().loadingShown(); }) ||
             app().popup()->buttons.size() != 1) {
           return std::pair<QWidget*, QWidget*>{};
         }
         return std::pair<QWidget*, QWidget*>{app().popup()->buttons.front(), nullptr};
       },
       [] {
         return app().waitForStack({"LoginRoute"}) &&
                runUntil([] { return !app().loadingShown(); });
       },
       {}},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(app().restartToLogin());
    control({{"command", "clearRecords"}});
    const auto [button, field] = row.reach();
    ASSERT_NE(button, nullptr);
    const QPointer<QWidget> target(button);
    const QPointer<QWidget> submitField(field);
    control({{"command", "scriptReply"}, {"requestId", row.eventId}, {"hostile", "late"}});
    // Pressed, and at once again by Return, before anything drew what the first press began.
    QTest::mouseClick(button, Qt::LeftButton);
    app().clock().advance(kit::TapLock::kLockTime);
    if (!target.isNull()) QTest::keyClick(target, Qt::Key_Return);
    settle();
    ASSERT_TRUE(runUntil([] { return heldReplies() > 0; }));
    drain();
    EXPECT_EQ(sent(row.eventId), 1) << "pressed twice at once";

    {
      SCOPED_TRACE("on its way");
      pressEachWayAgain(target, submitField, row.eventId, 1);
      if (row.eventId == 11) {
        // The row's remove control again, under the loading indicator, and its confirmation.
        for (kit::WlaMenuItem* item : app().page<EditUserPage>()->rows()) {
          if (item->titleText()->text() != removed) continue;
          click(item->trailingButton());
          if (app().popup().has_value() && app().popup()->buttons.size() == 2) {
            click(app().popup()->buttons.at(1));
          }
        }
        drain();
        EXPECT_EQ(sent(11), 1);
      }
    }

    control({{"command", "releaseHeld"}});
    if (!row.carriedOut()) {
      ADD_FAILURE() << "the request was not carried out";
      continue;
    }
    {
      SCOPED_TRACE("carried out");
      if (row.refill) row.refill();
      pressEachWayAgain(target, submitField, row.eventId, 1);
    }
    if (row.eventId == 11) pins_.erase(removed);
  }
}

// The ways a customer sent one request twice where a press went round the button's tap lock or
// came again while the first was on its way, each with what the second request did on screen.
TEST_F(SingleSendTest, APressThatCameAgainSendsNothingMore) {
  enum class Again { clickThenReturnInField, returnTwiceInField, whileTheReplyIsHeld };
  struct Row {
    const char* name;
    Again again;
  };
  const Row dashboardRows[] = {
      {"dashboard: a click on the send button, then Return in the code field",
       Again::clickThenReturnInField},
      {"dashboard: Return twice in the code field", Again::returnTwiceInField},
      {"dashboard: pressed again while the engine holds the first number's answer",
       Again::whileTheReplyIsHeld},
  };
  for (const Row& row : dashboardRows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(app().restartToLogin());
    ASSERT_TRUE(toDashboard());
    auto* dashboard = app().page<DashboardPage>();
    ASSERT_NE(dashboard, nullptr);
    QLineEdit* code = dashboard->codeField()->lineEdit();
    code->setFocus();
    QTest::keyClicks(code, QStringLiteral("ABC123"));
    settle();
    control({{"command", "clearRecords"}});
    const std::size_t from = app().stackHistory().size();
    control({{"command", "scriptReply"}, {"requestId", 50}, {"hostile", "late"}});
    switch (row.again) {
      case Again::clickThenReturnInField:
        press(dashboard->sendButton(), Press::mouse);
        QTest::keyClick(code, Qt::Key_Return);
        break;
      case Again::returnTwiceInField:
        QTest::keyClick(code, Qt::Key_Return);
        QTest::keyClick(code, Qt::Key_Return);
        break;
      case Again::whileTheReplyIsHeld:
        press(dashboard->sendButton(), Press::mouse);
        ASSERT_TRUE(runUntil([] { return heldReplies() > 0; }));
        drain();
        press(dashboard->sendButton(), Press::mouse);
        break;
    }
    settle();
    ASSERT_TRUE(runUntil([] { return heldReplies() > 0; }));
    drain();
    EXPECT_EQ(sent(50), 1) << "while the first is on its way";
    control({{"command", "releaseHeld"}});
    ASSERT_TRUE(runUntil([] {
      return app().navigator().routeNames().contains("SendTransactionStatusRoute") &&
             !app().loadingShown();
    }));
    drain();
    EXPECT_EQ(sent(50), 1) << "once it was carried out";
    EXPECT_EQ(mostOnStack(QStringLiteral("SendTransactionStatusRoute"), from), 1)
        << app().navigator().routeNames().join(u',').toStdString();
  }

  {
    SCOPED_TRACE("factory reset pressed again while it runs, one user enrolled");
    const QList<std::pair<QString, QString>> everyone = kEnrolled;
    auto repo = app().registry().get<bridge::SdkHandlerRepo>();
    for (const QString& user : engineUsers()) {
      if (user == QStringLiteral("ALICE")) continue;
      (void)QCoro::waitFor(repo->removeUser(QString::fromLatin1(kTenant), user));
      pins_.erase(user);
    }
    ASSERT_EQ(engineUsers(), QStringList{QStringLiteral("ALICE")});
    ASSERT_TRUE(app().restartToLogin());
    click(app().page<LoginPage>()->header()->trailingButton());
    ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute"}));
    click(app().page<SettingsPage>()->factoryResetEntry());
    ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute", "FactoryResetRoute"}));
    auto* reset = app().page<FactoryResetPage>();
    ASSERT_NE(reset, nullptr);
    control({{"command", "clearRecords"}});
    control({{"command", "scriptReply"}, {"requestId", 11}, {"hostile", "late"}});
    press(reset->resetButton(), Press::mouse);
    ASSERT_TRUE(runUntil([] { return heldReplies() > 0; }));
    drain();
    press(reset->resetButton(), Press::mouse);
    drain();
    control({{"command", "releaseHeld"}});
    ASSERT_TRUE(runUntil([] {
      return app().navigator().routeNames().value(0) == "WelcomeRoute" && !app().loadingShown();
    }));
    drain();
    settle();
    EXPECT_EQ(sent(11), 1) << "removals sent";
    EXPECT_FALSE(app().popup().has_value())
        << app().popup()->message.toStdString() << " over the welcome page";
    EXPECT_EQ(app().navigator().routeNames().join(u','), "WelcomeRoute");
    enrolAgain(everyone);
  }
}

// The engine refuses an activation because the user is enrolled already (an earlier activation of
// theirs went through while the program did not learn it): after the popup's OK the program shows
// the login with that user, not the page for a new contract.
TEST_F(SingleSendTest, AnActivationOfAnEnrolledUserEndsOnTheirLogin) {
  const QString user = QStringLiteral("ALICE");
  ASSERT_TRUE(engineUsers().contains(user));
  // A first enrolment's screens, as the program shows them while it believes nobody enrolled.
  framework::ServiceRegistry::instance().get<shell::AppRouter>()->replaceAll({ActivationRoute()});
  ASSERT_TRUE(app().waitForStack({"ActivationRoute"}));
  ActivationPage* activation = app().page<ActivationPage>();
  ASSERT_NE(activation, nullptr);
  QTest::keyClicks(activation->usernameField()->lineEdit(), user);
  QTest::keyClicks(activation->activationCodeField()->lineEdit(), kActivationCode);
  settle();
  click(activation->continueButton());
  SetNewPinPage* setPin = app().page<SetNewPinPage>();
  ASSERT_NE(setPin, nullptr);
  type(setPin->newPinField(), kFreshPin);
  type(setPin->confirmPinField(), kFreshPin);
  click(setPin->activateButton());

  ASSERT_TRUE(runUntil([] { return app().popup().has_value() && !app().loadingShown(); }));
  EXPECT_EQ(app().popup()->title, "Aktivierung fehlgeschlagen");
  EXPECT_EQ(app().popup()->message, "Der eingegebene Benutzer ist bereits registriert.");
  EXPECT_EQ(sent(226), 1);
  app().pressPopupButton();

  ASSERT_TRUE(app().waitForStack({"LoginRoute"}))
      << app().navigator().routeNames().join(QLatin1Char(',')).toStdString();
  LoginPage* login = app().page<LoginPage>();
  ASSERT_NE(login, nullptr);
  QStringList listed;
  for (const auto& enrolled : login->bloc().state().usersList) listed.append(enrolled->userId);
  EXPECT_TRUE(listed.contains(user));
  EXPECT_EQ(listed.size(), engineUsers().size());
  EXPECT_EQ(engineUsers().count(user), 1) << "nothing was enrolled or removed";
  // The enrolled user's PIN still logs in.
  for (int i = 0; login->usernameDropdown()->controller()->text() != user; ++i) {
    click(login->usernameDropdown()->field());
    const QList<QWidget*> users = login->usernameDropdown()->userRows();
    ASSERT_LT(i, users.size());
    click(users.at(i));
  }
  QTest::keyClicks(login->pinField()->field(), pins_[user]);
  QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
  EXPECT_TRUE(app().waitForStack({"DashboardRoute"}));
}

}  // namespace
}  // namespace rododez::account::testing
