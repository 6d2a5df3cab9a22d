// Every control of the management-server variant that sends a request, in the running program over
// the stand-in engine: pressed twice in each way a customer can press it twice, it sends one
// request; after the engine refused one, the next press sends once more and reaches its step.

#include "fakes/send_walk.h"
#include "account/account_test_support.h"
#include "account/features/activation/ui/activation_page.h"
#include "account/features/change_pin/ui/change_pin_page.h"
#include "account/features/dashboard/ui/dashboard_page.h"
#include "account/features/edit_user/ui/edit_user_page.h"
#include "account/features/factory_reset/ui/factory_reset_page.h"
#include "account/features/login/ui/login_page.h"
#include "account/features/set_new_pin/ui/activation_success_page.h"
#include "account/features/set_new_pin/ui/set_new_pin_page.h"
#include "account/features/settings/ui/settings_page.h"
#include "app/transaction_steps.h"
#include "kit/buttons/wla_icon_button.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/wla_password_input_field.h"
#include "kit/inputs/wla_pin_code_field.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/inputs/wla_text_input_field.h"
#include "kit/inputs/wla_username_dropdown.h"
#include "kit/layouts/items/wla_menu_item.h"
#include "kit/texts/wla_texts.h"
#include "shell/features/splash/ui/splash_page.h"
#include "transactions/tms/ui/transaction_details_panel.h"
#include "transactions/tms/ui/transaction_listener.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

// A namespace of its own: its file-local names share a unit with other tests of its program.
namespace rododez::account::testing::send_walk {
namespace {

using namespace std::chrono_literals;
using rododez::testing::Pressable;
using rododez::testing::SendingControl;

// These are the PINs at the start only. SetUpTestSuite copies them into pins_, and later steps
// read the PIN from there, because the walk itself changes PINs.
const QList<std::pair<QString, QString>> kEnrolled = {{"ALICE", "Start-2468"},
                                                      {"BOB", "Start-1357"}};
constexpr const char* kNewPin = "Neu-2024pass";
constexpr const char* kCode = "ABC123";

int heldReplies() { return control({{"command", "engineState"}}).value("heldReplies").toInt(); }
// Counts over the whole list of requests: with 27, 50, 27 in it, sent(27) is 2. A second press
// that sends again therefore shows as a count one higher.
long sent(int eventId) { return std::ranges::count(requestIds(), eventId); }

class SendWalkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RunningApp::start(kEnrolled);
    for (const auto& [user, pin] : kEnrolled) pins_[user] = pin;
    // With a duration of 0 the success page after an activation needs no time for its transition,
    // so waiting for it does not depend on moving the clock.
    ActivationSuccessRoute::setTransitionDuration(0);
  }
  static void TearDownTestSuite() { RunningApp::stop(); }

  void SetUp() override {
    // German is needed, not just a default: the check of a changed PIN compares the popup's title
    // with a German word.
    useLanguage("de");
    control({{"command", "setActivationCode"}, {"code", kActivationCode}});
    // Scripted replies left in the engine would answer requests of the next test, so they are
    // cleared both before and after each test.
    control({{"command", "clearScripts"}});
  }
  void TearDown() override {
    // Replies still held are let go first, so that no request of this test stays unanswered in the
    // program the suite shares.
    control({{"command", "releaseHeld"}});
    control({{"command", "clearScripts"}});
  }

  static RunningApp& app() { return RunningApp::instance(); }

  // Used for the steps on the way to a control, with the clock moved past the buttons' tap lock.
  // The control under test is not clicked here but handed to the walk as a Pressable. A null
  // widget ends only this helper, so callers check the page they expect next.
  static void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    app().clock().advance(1s);
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
  }
  static void type(kit::WlaSecureTextFieldWrapper* field, const QString& text) {
    // Clearing first lets the same field be filled repeatedly: a refusal step types a wrong PIN
    // over the right one, and the step after it types the right one again.
    field->field()->clear();
    QTest::keyClicks(field->field(), text);
    settle();
  }
  static QString selectedUser() {
    LoginPage* login = app().page<LoginPage>();
    // Without a login page the result is an empty string, not a failure.
    return login == nullptr ? QString() : login->bloc().state().selectedUser.userId;
  }
  static bool popupShown() {
    return runUntil([] { return app().popup().has_value() && !app().loadingShown(); });
  }
  static bool closePopup() {
    // With no popup open this is false, which the readyAgain steps turn into an empty Pressable: a
    // refusal that showed nothing cannot count as dealt with.
    if (!app().popup()) return false;
    app().clock().advance(1s);
    app().pressPopupButton();
    return runUntil([] { return !app().popup().has_value(); });
  }

  // The engine's answers to the event the walk counts: held until released.
  static SendingControl engineControl(const QString& screen, const QString& name, int eventId) {
    // Fills in only what is the same for each engine request: counting, describing, holding and
    // releasing. The caller still has to set reach and carriedOut, and either the three steps
    // around a refusal or noRefusal.
    SendingControl c;
    c.screen = screen;
    c.control = name;
    c.sent = [eventId] { return sent(eventId); };
    c.describe = [] {
      QStringList ids;
      for (const int id : requestIds()) ids << QString::number(id);
      // Keeps the message short by showing the last 30 ids. With 45 requests it starts at index
      // 15; with 12 the difference is negative, so max gives 0 and all of them are shown.
      return QStringLiteral("engine requests ") +
             ids.mid(std::max<qsizetype>(0, ids.size() - 30)).join(u',');
    };
    // The script names one event id, so the reply to the counted request is the one that is kept
    // back while the control is pressed again.
    c.hold = [eventId] {
      control({{"command", "scriptReply"}, {"requestId", eventId}, {"hostile", "late"}});
    };
    // Counts held replies of any event, not just the one this control sends.
    c.held = [] { return heldReplies() > 0; };
    c.release = [] { control({{"command", "releaseHeld"}}); };
    return c;
  }

  static bool toLogin() {
    // A popup left by the previous step is closed before the restart. It is a loop because closing
    // one popup can reveal another, and it stops if a popup will not close, so that it cannot run
    // forever.
    while (app().popup()) {
      if (!closePopup()) break;
    }
    return app().restartToLogin();
  }
  static bool toDashboard() {
    if (!toLogin()) return false;
    LoginPage* login = app().page<LoginPage>();
    // The user has to be read before Return is pressed, since the login page that knows the
    // selection is gone once the dashboard is there. Steps that need the current PIN later look it
    // up through loggedIn_.
    loggedIn_ = selectedUser();
    QTest::keyClicks(login->pinField()->field(), pins_[loggedIn_]);
    QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
    return app().waitForStack({"DashboardRoute"}) && runUntil([] { return !app().loadingShown(); });
  }
  static Pressable dashboardWithCode() {
    // An empty Pressable is how these helpers report that the screen was not reached. On success
    // the code is typed but not sent, and the button and the field are the two ways to send it.
    if (!toDashboard()) return {};
    auto* dashboard = app().page<DashboardPage>();
    QLineEdit* code = dashboard->codeField()->lineEdit();
    code->setFocus();
    QTest::keyClicks(code, QString::fromLatin1(kCode));
    settle();
    return {dashboard->sendButton(), code};
  }
  static bool toSettingsOfDashboard() {
    if (!toDashboard()) return false;
    click(app().page<DashboardPage>()->header()->trailingButton());
    return app().waitForStack({"DashboardRoute", "SettingsRoute"});
  }
  static Pressable changePinFilled() {
    if (!toSettingsOfDashboard()) return {};
    click(app().page<SettingsPage>()->changePinEntry());
    auto* page = app().page<ChangePinPage>();
    if (page == nullptr) return {};
    // The current PIN comes from pins_ because an earlier round may already have changed it from
    // the one the user started with.
    type(page->currentPinField(), pins_[loggedIn_]);
    type(page->newPinField(), QString::fromLatin1(kNewPin));
    type(page->confirmPinField(), QString::fromLatin1(kNewPin));
    return {page->changeButton(), page->confirmPinField()->field()};
  }
  // The set-new-PIN page of an added user, filled in.
  static Pressable setPinFilled(const QString& user) {
    if (!toLogin()) return {};
    LoginPage* login = app().page<LoginPage>();
    click(login->usernameDropdown()->field());
    click(login->usernameDropdown()->actionRows().at(0));
    if (!app().waitForStack({"LoginRoute", "ActivationRoute"})) return {};
    ActivationPage* activation = app().page<ActivationPage>();
    QTest::keyClicks(activation->usernameField()->lineEdit(), user);
    QTest::keyClicks(activation->activationCodeField()->lineEdit(),
                     QString::fromLatin1(kActivationCode));
    settle();
    // This click belongs to the way there. The request that is counted goes out later, from the
    // page for the new PIN.
    click(activation->continueButton());
    SetNewPinPage* setPin = app().page<SetNewPinPage>();
    if (setPin == nullptr) return {};
    type(setPin->newPinField(), QString::fromLatin1(kNewPin));
    type(setPin->confirmPinField(), QString::fromLatin1(kNewPin));
    // Recorded before the activation has been sent, so a refused activation leaves an entry for a
    // user who is not enrolled. That does no harm to later steps, as the next attempt uses a new
    // name.
    pins_[user] = QString::fromLatin1(kNewPin);
    return {setPin->activateButton(), setPin->confirmPinField()->field()};
  }
  // The confirmation of a user's removal, from the login screen's list of users.
  static Pressable removalConfirmation(const QString& user) {
    if (!toLogin()) return {};
    LoginPage* login = app().page<LoginPage>();
    click(login->usernameDropdown()->field());
    click(login->usernameDropdown()->actionRows().at(1));
    EditUserPage* edit = app().page<EditUserPage>();
    if (edit == nullptr) return {};
    const auto rows = edit->rows();
    const auto row = std::ranges::find_if(
        rows, [&](const kit::WlaMenuItem* item) { return item->titleText()->text() == user; });
    if (row == rows.end()) return {};
    click((*row)->trailingButton());
    // The confirmation must offer exactly two buttons, and the second one carries out the removal.
    // It is returned unpressed, with no field, since there is no Return key path here.
    if (!popupShown() || app().popup()->buttons.size() != 2) return {};
    return {app().popup()->buttons.at(1), nullptr};
  }
  static bool listed(const QString& user) {
    const EditUserPage* edit = app().page<EditUserPage>();
    // Also false when the page for editing users is not the one found, so a false result alone
    // does not prove that the user was removed.
    return edit != nullptr && std::ranges::any_of(edit->rows(), [&](const kit::WlaMenuItem* row) {
             return row->titleText()->text() == user;
           });
  }
  // Users enrolled beside the ones the walk keeps, through the program's own engine.
  static void enrol(const QStringList& users) {
    // Goes straight to the engine's repository, without the screens, because these users are only
    // a supply for the walk and their activation is not what is tested.
    auto repo = app().registry().get<bridge::SdkHandlerRepo>();
    for (const QString& user : users) {
      if (engineUsers().contains(user)) continue;
      // Asked anew for each name, because the first activation uses another call than the later
      // ones. With nobody enrolled and two names given, the first goes through activateWithPinFlow
      // and the second through activateMultiUserWithPinFlow.
      const bool first = engineUsers().isEmpty();
      const QString pin = QStringLiteral("Walk-2468");
      // waitFor runs the event loop until the coroutine has finished, so each user is enrolled
      // before the next one is looked at.
      auto result = QCoro::waitFor(
          first ? repo->activateWithPinFlow(kActivationCode, true, pin, kTenant, user)
                : repo->activateMultiUserWithPinFlow(kActivationCode, true, pin, kTenant, user));
      EXPECT_TRUE(result.has_value() && *result && (*result)->status == schema::StatusType::ok)
          << user.toStdString();
      pins_[user] = pin;
      drain();
    }
  }
  static void removeAllBut(const QString& kept) {
    auto repo = app().registry().get<bridge::SdkHandlerRepo>();
    for (const QString& user : engineUsers()) {
      if (user == kept) continue;
      (void)QCoro::waitFor(repo->removeUser(QString::fromLatin1(kTenant), user));
      // Keeps pins_ in step with the engine, so that no PIN is left behind for a user who is gone.
      pins_.erase(user);
    }
  }

  // The PIN each user has now, as far as the walk knows. It outlives the single steps, so whatever
  // sets a PIN must write it here, or the next login types an old one. Reading an unknown user
  // with the index operator adds an empty PIN instead of failing.
  static inline std::map<QString, QString> pins_;
  static inline QString loggedIn_;  // the user the last login let in
};

TEST_F(SendWalkTest, EveryControlThatSendsARequestSendsOnePerPress) {
  // One walk takes all the controls in turn. Each block below describes one control and hands it
  // over; reach has to work repeatedly and from whatever screen the last round left, which is why
  // these steps begin with a restart.
  rododez::testing::SendWalk walk(app().clock(), [] { drain(); });
  const QString wrongPin = QStringLiteral("Falsch-1234");

  {
    SendingControl login = engineControl("login", "\"Anmelden\", Return in the PIN field", 27);
    login.reach = [] {
      if (!toLogin()) return Pressable{};
      LoginPage* page = app().page<LoginPage>();
      QTest::keyClicks(page->pinField()->field(), pins_[selectedUser()]);
      settle();
      return Pressable{page->loginButton(), page->pinField()->field()};
    };
    login.carriedOut = [] { return app().waitForStack({"DashboardRoute"}); };
    // The engine refuses by itself here, without a script: the right PIN that reach typed is
    // replaced by a wrong one.
    login.refuse = [wrongPin] { type(app().page<LoginPage>()->pinField(), wrongPin); };
    login.refused = popupShown;
    login.readyAgain = [] {
      if (!closePopup()) return Pressable{};
      LoginPage* page = app().page<LoginPage>();
      type(page->pinField(), pins_[selectedUser()]);
      return Pressable{page->loginButton(), page->pinField()->field()};
    };
    walk.walk(login);
  }

  {
    // Each arrival needs a user who is not enrolled yet, so the counter gives WALK1, WALK2 and so
    // on. It is captured by reference and shared by reach and readyAgain, so no name is used
    // twice.
    int added = 0;
    SendingControl activate = engineControl("set new PIN (an added user)",
                                            "\"Aktivieren\", Return in the confirmation", 229);
    activate.reach = [&added] { return setPinFilled(QStringLiteral("WALK%1").arg(++added)); };
    activate.carriedOut = [] {
      return runUntil([] {
        return dynamic_cast<ActivationSuccessRoute*>(app().navigator().currentWidget()) !=
                   nullptr &&
               !app().loadingShown();
      });
    };
    // Nothing in the filled form is wrong, so the refusal has to be scripted for this request.
    activate.refuse = [] {
      control({{"command", "scriptReply"}, {"requestId", 229}, {"status", 9}});
    };
    activate.refused = popupShown;
    activate.readyAgain = [&added] {
      // The refusal's OK leads back to the login screen; the customer starts over.
      if (!closePopup()) return Pressable{};
      return setPinFilled(QStringLiteral("WALK%1").arg(++added));
    };
    walk.walk(activate);
  }

  {
    SendingControl send = engineControl("dashboard", "\"Senden\", Return in the code field", 50);
    send.reach = dashboardWithCode;
    send.carriedOut = [] {
      return runUntil([] {
        return app().navigator().routeNames().contains("SendTransactionStatusRoute") &&
               !app().loadingShown();
      });
    };
    send.refuse = [] { control({{"command", "scriptReply"}, {"requestId", 50}, {"status", 5}}); };
    send.refused = popupShown;
    send.readyAgain = [] {
      if (!closePopup()) return Pressable{};
      auto* dashboard = app().page<DashboardPage>();
      // Typed without clearing, so this step counts on the field being empty after the refusal;
      // otherwise the code would stand in it twice.
      QTest::keyClicks(dashboard->codeField()->lineEdit(), QString::fromLatin1(kCode));
      settle();
      return Pressable{dashboard->sendButton(), dashboard->codeField()->lineEdit()};
    };
    walk.walk(send);
  }

  // Shared by the logouts and the restarts below: both send event 47 and end at the login screen,
  // with the login page alone on the stack.
  const auto backOnLogin = [] {
    return app().waitForStack({"LoginRoute"}) && runUntil([] { return !app().loadingShown(); });
  };
  const auto logoutRefused = [] {
    control({{"command", "scriptReply"}, {"requestId", 47}, {"error", "refused"}});
  };
  {
    SendingControl logout = engineControl("dashboard", "logout icon", 47);
    logout.reach = [] {
      if (!toDashboard()) return Pressable{};
      return Pressable{app().page<DashboardPage>()->header()->leadingButton(), nullptr};
    };
    logout.carriedOut = backOnLogin;
    logout.refuse = logoutRefused;
    logout.refused = popupShown;
    logout.readyAgain = [] {
      if (!closePopup()) return Pressable{};
      auto* dashboard = app().page<DashboardPage>();
      // A refused logout must leave the user on the dashboard. If it did not, the message names
      // the routes found, and the empty control below avoids a null pointer.
      EXPECT_NE(dashboard, nullptr) << app().navigator().routeNames().join(u',').toStdString();
      return Pressable{dashboard == nullptr ? nullptr : dashboard->header()->leadingButton(),
                       nullptr};
    };
    walk.walk(logout);
  }
  {
    SendingControl logout = engineControl("transaction number sent", "logout icon", 47);
    const auto reach = [] {
      if (dashboardWithCode().control.isNull()) return Pressable{};
      // Return in the code field sends the transaction number, which is only the way to the status
      // page here. The control under test is that page's own logout icon.
      QTest::keyClick(app().page<DashboardPage>()->codeField()->lineEdit(), Qt::Key_Return);
      if (!runUntil([] {
            return app().navigator().routeNames().contains("SendTransactionStatusRoute") &&
                   !app().loadingShown();
          })) {
        return Pressable{};
      }
      auto* status = app().page<SendTransactionStatusPage>();
      return Pressable{status->header()->leadingButton(), nullptr};
    };
    logout.reach = reach;
    logout.carriedOut = backOnLogin;
    logout.refuse = logoutRefused;
    logout.refused = popupShown;
    logout.readyAgain = [] {
      if (!closePopup()) return Pressable{};
      auto* status = app().page<SendTransactionStatusPage>();
      return Pressable{status == nullptr ? nullptr : status->header()->leadingButton(), nullptr};
    };
    walk.walk(logout);
  }
  {
    SendingControl logout = engineControl("settings of the dashboard", "\"Abmelden\"", 47);
    logout.reach = [] {
      if (!toSettingsOfDashboard()) return Pressable{};
      return Pressable{app().page<SettingsPage>()->logoutButton(), nullptr};
    };
    logout.carriedOut = backOnLogin;
    logout.refuse = logoutRefused;
    logout.refused = popupShown;
    logout.readyAgain = [] {
      if (!closePopup()) return Pressable{};
      auto* settings = app().page<SettingsPage>();
      EXPECT_NE(settings, nullptr) << app().navigator().routeNames().join(u',').toStdString();
      return Pressable{settings == nullptr ? nullptr : settings->logoutButton(), nullptr};
    };
    walk.walk(logout);
  }

  {
    SendingControl change =
        engineControl("change PIN", "\"PIN ändern\", Return in the confirmation", 20);
    change.reach = changePinFilled;
    change.carriedOut = [] {
      // A refusal opens a popup too, so a popup alone proves nothing; the title tells success
      // apart.
      const bool changed =
          runUntil([] { return app().popup().has_value() && !app().loadingShown(); }) &&
          app().popup()->title == "Erfolgreich";
      // Written only after success. Had it been set earlier, a refused change would leave a PIN
      // here that the engine does not accept, and the next login would fail.
      if (changed) pins_[loggedIn_] = QString::fromLatin1(kNewPin);
      return changed;
    };
    change.refuse = [wrongPin] { type(app().page<ChangePinPage>()->currentPinField(), wrongPin); };
    change.refused = popupShown;
    change.readyAgain = [] {
      if (!closePopup()) return Pressable{};
      auto* page = app().page<ChangePinPage>();
      // All three fields are filled again, not just the wrong one, so the second attempt does not
      // depend on what the page kept after the refusal.
      type(page->currentPinField(), pins_[loggedIn_]);
      type(page->newPinField(), QString::fromLatin1(kNewPin));
      type(page->confirmPinField(), QString::fromLatin1(kNewPin));
      return Pressable{page->changeButton(), page->confirmPinField()->field()};
    };
    walk.walk(change);
  }

  {
    QStringList removable;
    // Each arrival uses up one user, GONE1 first, so reach can run at most eight times. More
    // rounds in the walk would need more names, because takeFirst must not be called on an empty
    // list.
    for (int i = 1; i <= 8; ++i) removable << QStringLiteral("GONE%1").arg(i);
    enrol(removable);
    QString removing;
    SendingControl remove =
        engineControl("list of users", "\"Entfernen\" in the confirmation of a removal", 11);
    remove.reach = [&] {
      // Remembered outside the lambda, because carriedOut has to know whose row should vanish, and
      // readyAgain opens the confirmation for the same user again: a refused removal leaves that
      // user in the list.
      removing = removable.takeFirst();
      return removalConfirmation(removing);
    };
    remove.carriedOut = [&] {
      return runUntil([&] { return !listed(removing) && !app().loadingShown(); });
    };
    remove.refuse = [] {
      control({{"command", "scriptReply"}, {"requestId", 11}, {"error", "refused"}});
    };
    remove.refused = popupShown;
    remove.readyAgain = [&] {
      if (!closePopup()) return Pressable{};
      // The rows are fetched afresh after the popup has closed, not kept from the first attempt.
      const auto rows = app().page<EditUserPage>()->rows();
      const auto row = std::ranges::find_if(rows, [&](const kit::WlaMenuItem* item) {
        return item->titleText()->text() == removing;
      });
      if (row == rows.end()) return Pressable{};
      click((*row)->trailingButton());
      if (!popupShown() || app().popup()->buttons.size() != 2) return Pressable{};
      return Pressable{app().popup()->buttons.at(1), nullptr};
    };
    walk.walk(remove);
  }

  {
    // A restart the engine refused leaves the splash page with the reason, Retry and Close.
    const auto failedRestart = [] {
      control({{"command", "scriptReply"}, {"requestId", 47}, {"error", "engine refused"}});
    };
    const auto retryShown = [] {
      return runUntil([] {
        auto* splash = app().page<shell::SplashPage>();
        // It is not enough that the splash page is there, since it can be up without a failure;
        // the panel with the reason has to be visible.
        return splash != nullptr && splash->startFailurePanel()->isVisible();
      });
    };
    const auto retryButton = [] {
      auto* splash = app().page<shell::SplashPage>();
      return Pressable{splash == nullptr
                           ? nullptr
                           : splash->findChild<QWidget*>(QStringLiteral("startFailureRetry")),
                       nullptr};
    };
    SendingControl retry =
        engineControl("start failure (a restart refused)", "\"Erneut versuchen\" (a restart)", 47);
    retry.reach = [=] {
      if (!toLogin()) return Pressable{};
      // The refusal must be scripted before the restart is asked for, otherwise the restart would
      // succeed and no Retry button would appear.
      failedRestart();
      app().root().appInitBloc().add(shell::RestartAppSdk{});
      if (!retryShown()) return Pressable{};
      return retryButton();
    };
    retry.carriedOut = backOnLogin;
    // The same script serves twice: in reach it makes the first restart fail, and here it makes
    // the retry fail as well. The splash page then shows its panel again, with no popup to close.
    retry.refuse = failedRestart;
    retry.refused = retryShown;
    retry.readyAgain = retryButton;
    walk.walk(retry);
  }

  {
    SendingControl ok = engineControl("login", "OK of a failed login's popup (a restart)", 47);
    ok.reach = [] {
      if (!toLogin()) return Pressable{};
      LoginPage* page = app().page<LoginPage>();
      // The PIN typed below is the right one; the scripted status makes the login fail. The login
      // is only the way to the popup, whose OK sends the request that is counted, event 47 and not
      // 27.
      control({{"command", "scriptReply"}, {"requestId", 27}, {"status", 39}});
      QTest::keyClicks(page->pinField()->field(), pins_[selectedUser()]);
      QTest::keyClick(page->pinField()->field(), Qt::Key_Return);
      if (!popupShown() || app().popup()->buttons.size() != 1) return Pressable{};
      return Pressable{app().popup()->buttons.front(), nullptr};
    };
    ok.carriedOut = backOnLogin;
    // Stands in place of refuse, refused and readyAgain, which stay unset for this control, and
    // gives the reason for it.
    ok.noRefusal = QStringLiteral("the engine's restart has none");
    walk.walk(ok);
  }

  {
    SendingControl ok = engineControl("login", "OK of the lost connection's popup (a restart)", 47);
    ok.reach = [] {
      if (!toLogin()) return Pressable{};
      control({{"command", "postConnectionState"}, {"state", 2}});
      if (!popupShown() || app().popup()->buttons.size() != 1) return Pressable{};
      // State 2 brought up the popup. State 0 is posted while it is still open, so that the
      // restart behind OK does not run with the connection still reported as lost.
      control({{"command", "postConnectionState"}, {"state", 0}});
      return Pressable{app().popup()->buttons.front(), nullptr};
    };
    ok.carriedOut = backOnLogin;
    ok.noRefusal = QStringLiteral("the engine's restart has none");
    walk.walk(ok);
  }

  // Both answers send the same event, 16, so the two rounds differ only in the button that is
  // pressed.
  for (const bool accepting : {true, false}) {
    SendingControl answer = engineControl("payment on the dashboard",
                                          accepting ? "\"Akzeptieren\"" : "\"Ablehnen\"", 16);
    answer.reach = [accepting] {
      if (!toDashboard()) return Pressable{};
      auto* listener = app().root().findChild<transactions::TransactionListener*>();
      // A payment can be pushed only once the listener's bloc is open, and the clock has to be
      // moved for that to happen. If it does not open, the control counts as not reached.
      if (listener == nullptr || !rododez::testing::runUntilAdvancing(app().clock(), 10ms, [&] {
            return listener->tmsBloc().isOpen();
          })) {
        return Pressable{};
      }
      rododez::testing::TransactionSteps steps(app().root(), *listener, app().clock());
      auto* panel = steps.push(QString::fromLatin1(rododez::testing::kPaymentText), 60);
      if (panel == nullptr) return Pressable{};
      return Pressable{accepting ? panel->acceptButton() : panel->declineButton(), nullptr};
    };
    answer.carriedOut = [] {
      // Looked up again instead of being kept from reach, whose objects were local to it. The
      // payment counts as answered when its result page is there.
      auto* listener = app().root().findChild<transactions::TransactionListener*>();
      if (listener == nullptr) return false;
      rododez::testing::TransactionSteps steps(app().root(), *listener, app().clock());
      return steps.resultPage() != nullptr;
    };
    answer.noRefusal = QStringLiteral("a payment takes one answer");
    walk.walk(answer);
  }

  {
    // Last: every cell ends with nobody enrolled.
    SendingControl reset = engineControl("factory reset (one user enrolled)",
                                         "\"Auf Werkseinstellungen zurücksetzen\"", 11);
    reset.reach = [] {
      // A reset that was carried out leaves nobody enrolled, so the next round first needs a user
      // again. Removing all others then leaves ALICE alone: event 11 is also what a single removal
      // sends, and with one user a reset is one such request.
      if (engineUsers().isEmpty()) enrol({QStringLiteral("ALICE")});
      removeAllBut(QStringLiteral("ALICE"));
      if (!toLogin()) return Pressable{};
      click(app().page<LoginPage>()->header()->trailingButton());
      if (!app().waitForStack({"LoginRoute", "SettingsRoute"})) return Pressable{};
      click(app().page<SettingsPage>()->factoryResetEntry());
      auto* page = app().page<FactoryResetPage>();
      return Pressable{page == nullptr ? nullptr : page->resetButton(), nullptr};
    };
    reset.carriedOut = [] {
      return runUntil([] {
        // The stack must be exactly the welcome page, which is where the program starts with no
        // user left.
        return app().navigator().routeNames() == QStringList{"WelcomeRoute"} &&
               !app().loadingShown();
      });
    };
    reset.refuse = [] {
      control({{"command", "scriptReply"}, {"requestId", 11}, {"error", "refused"}});
    };
    reset.refused = popupShown;
    reset.readyAgain = [] {
      if (!closePopup()) return Pressable{};
      auto* page = app().page<FactoryResetPage>();
      return Pressable{page == nullptr ? nullptr : page->resetButton(), nullptr};
    };
    walk.walk(reset);
  }

  walk.print("management-server variant");
}

}  // namespace
}  // namespace rododez::account::testing::send_walk
