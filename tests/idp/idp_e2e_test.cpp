// The identity-provider variant end to end: the whole program offscreen on the "zephon" sample,
// the stand-in engine and the fake identity server.

#include "app/application.h"
#include "app/stray_exceptions.h"
#include "fakes/accessibility_walk.h"
#include "fakes/desktop_language.h"
#include "fakes/event_loop.h"
#include "fakes/fake_idp_server.h"
#include "fakes/focus_ring.h"
#include "fakes/overlay_walk.h"
#include "fakes/route_focus_watch.h"
#include "fakes/secret_watch.h"
#include "fakes/standin_client.h"
#include "fakes/standin_commands.h"
#include "fakes/start_failure_panel.h"
#include "fakes/test_process.h"
#include "fakes/widget_lookup.h"
#include "idp/app_update/app_update_service.h"
#include "idp/features/home/ui/edit_users_list_bottom_sheet.h"
#include "idp/features/home/ui/idp_dialogs.h"
#include "idp/features/home/ui/idp_pages.h"
#include "idp/headless_v2/models/headless_v2_config_model.h"
#include "idp/idp_program.h"
#include "idp/idp_screens.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/texts/wla_text_view.h"
#include "l10n/app_locale.h"
#include "platform/clock.h"
#include "shell/core/services/app_size_service.h"
#include "shell/features/network_connectivity/network_connectivity_handler.h"
#include "shell/features/popup/ui/popup_views.h"
#include "shell/features/settings_sheet/menu_bottom_sheet.h"
#include "shell/features/settings_sheet/settings_menu_item.h"
#include "shell/features/splash/ui/splash_page.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_panels.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <vector>

namespace rododez::idp {
namespace {

using testing::FakeIdpServer;
using testing::runUntil;
using testing::standinControl;
using testing::widgetsOf;
using namespace std::chrono_literals;

// The visible widget of that name (hidden ones may wait for their deletion).
QWidget* visibleChild(const QWidget* parent, const QString& name) {
  for (QWidget* child : parent->findChildren<QWidget*>(name)) {
    if (child->isVisible()) return child;
  }
  return nullptr;
}

void saveScreenshot(QWidget& widget, const QString& name) {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  QDir().mkpath(RODODEZ_SCREENS_DIR);
  widget.grab().save(QStringLiteral(RODODEZ_SCREENS_DIR "/%1.png").arg(name));
  // Every screen shown is one a customer can find and operate without a mouse or without sight.
  const auto findings = rododez::testing::accessibilityFindings(&widget);
  EXPECT_TRUE(findings.empty()) << name.toStdString() << "\n"
                                << rododez::testing::describe(findings).toStdString();
}

class IdpEndToEndTest : public ::testing::Test {
 protected:
  // The configuration is read once per process, so the program starts once for all the tests;
  // each test begins on the welcome page with nobody enrolled.
  static void SetUpTestSuite() {
    // From the very start: the program's output and the files of its per-user folders, which
    // the temporary data folder below lies in.
    watch_ = new testing::SecretWatch;
    data_ = new QTemporaryDir;
    qputenv("XDG_DATA_HOME", data_->path().toLocal8Bit());
    // The data folder is a temporary one, made inside the watch's temporary folder: everything the
    // program writes there is searched. (A watch made after it would leave it outside.)
    ASSERT_TRUE(data_->path().startsWith(watch_->home() + QLatin1Char('/')));
    standinControl({{"command", "setAccountEngine"}, {"enabled", true}});
    standinControl({{"command", "clearScripts"}});
    server_ = new FakeIdpServer;
    server_->start();
    clock_ = new platform::ManualClock;
    root_ = testing::startIdpProgram(*data_, *clock_, *server_);
    ASSERT_NE(root_, nullptr);
  }

  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
    testing::settle();
    delete server_;
    delete clock_;
    delete data_;
    delete watch_;
  }

  void SetUp() override {
    ASSERT_NE(root_, nullptr);
    server_->setDenyAccess(false);
    server_->hostile().disarm();
    server_->setAppSettings(
        200, R"({"data":{"windows_build_number":"0","windows_update_by":"2030-01-01"}})");
    auto repo = framework::ServiceRegistry::instance().get<bridge::SdkHandlerRepo>();
    for (const auto& value :
         standinControl({{"command", "engineState"}}).value("users").toArray()) {
      const QJsonObject user = value.toObject();
      (void)testing::await(
          repo->removeUser(user.value("tenantId").toString(), user.value("userId").toString()));
    }
    // Whatever the last test left open goes with the restart's new routes.
    while (root_->navigator().depth() > 1) root_->navigator().pop();
    ASSERT_TRUE(restartToWelcome());
  }

  static HomePage* home() { return testing::idpHome(*root_); }
  static IdpWelcomePage* welcomePage() { return testing::idpWelcome(*root_); }
  // Restarts the engine and waits for the new home page's welcome.
  static bool restartToWelcome() {
    const QPointer<HomePage> old = home();
    root_->appInitBloc().add(shell::RestartAppSdk{});
    return runUntil([&] {
      IdpWelcomePage* welcome = welcomePage();
      return home() != old && welcome != nullptr && welcome->showsWelcome() &&
             std::holds_alternative<shell::ActivationRequired>(root_->appInitBloc().state());
    });
  }

  HeadlessV2Screen* loginForm() { return testing::idpLoginForm(*root_); }

  HeadlessV2Screen* waitForForm(const std::function<HeadlessV2Screen*()>& find,
                                const QString& formId) {
    HeadlessV2Screen* screen = nullptr;
    const bool shown = runUntil([&] {
      screen = find();
      return screen != nullptr && !screen->driver().state().isLoading &&
             screen->driver().currentForm() && screen->driver().currentForm()->formId == formId;
    });
    EXPECT_TRUE(shown) << "form " << formId.toStdString();
    testing::settle();
    return shown ? screen : nullptr;
  }

  QLineEdit* input(HeadlessV2Screen& screen, const QString& key,
                   const char* objectName = "FieldInput") {
    return testing::formInput(screen, key, objectName);
  }

  void type(HeadlessV2Screen& screen, const QString& key, const QString& text) {
    QLineEdit* edit = input(screen, key);
    ASSERT_NE(edit, nullptr) << key.toStdString();
    QTest::keyClicks(edit, text);
  }

  void press(HeadlessV2Screen& screen, const QString& label) {
    testing::settle();
    for (kit::WlaPrimaryButton* button : screen.bottomButtons()) {
      if (button->params().label == label) {
        ASSERT_FALSE(button->isDisabled()) << label.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        return;
      }
    }
    ADD_FAILURE() << "no button " << label.toStdString();
  }

  void enterCode(HeadlessV2Screen& screen) {
    QLineEdit* digits = input(screen, QStringLiteral("otp"), "OtpInput");
    ASSERT_NE(digits, nullptr);
    QTest::keyClicks(digits, server_->options().otp);
  }

  bool loggedInAs(const QString& name) {
    const bool shown = runUntil([&] {
      const auto* loggedIn = std::get_if<shell::LoggedIn>(&root_->appInitBloc().state());
      return loggedIn != nullptr && loggedIn->name == name &&
             root_->findChild<IdpDashboardPage*>() != nullptr;
    });
    if (!shown) {
      // Where the login stopped instead, so that a failure seen once can be followed up.
      QStringList asked;
      const std::vector<testing::RecordedHttpRequest> requests = server_->requests();
      for (std::size_t i = requests.size() > 12 ? requests.size() - 12 : 0; i < requests.size();
           ++i)
        asked << requests[i].method + QLatin1Char(' ') + requests[i].path;
      ADD_FAILURE() << "no dashboard for " << name.toStdString() << ": start state "
                    << root_->appInitBloc().state().index() << ", routes "
                    << root_->navigator().routeNames().join(", ").toStdString()
                    << ", the server was last asked: " << asked.join(", ").toStdString()
                    << ", on screen: " << testing::accessibleTexts(root_).join(" | ").toStdString();
    }
    return shown;
  }

  template <typename T>
  T* find(QWidget* parent, const QString& name) {
    return parent->findChild<T*>(name);
  }

  // Logs in on the login form shown now: e-mail (unless the form has it), PIN, the one-time code.
  bool logIn(const QString& email, const QString& pin, const QString& name) {
    HeadlessV2Screen* form = waitForForm([&] { return loginForm(); }, QStringLiteral("login-form"));
    if (form == nullptr) return false;
    QLineEdit* user = input(*form, QStringLiteral("userIdentity"));
    if (user != nullptr) QTest::keyClicks(user, email);
    type(*form, QStringLiteral("pin"), pin);
    press(*form, QStringLiteral("Weiter"));
    form = waitForForm([&] { return loginForm(); }, QStringLiteral("otp-form"));
    if (form == nullptr) return false;
    enterCode(*form);
    return loggedInAs(name);
  }

  static inline testing::SecretWatch* watch_ = nullptr;
  static inline QTemporaryDir* data_ = nullptr;
  static inline FakeIdpServer* server_ = nullptr;
  static inline platform::ManualClock* clock_ = nullptr;
  static inline shell::MyWidget* root_ = nullptr;
};

TEST_F(IdpEndToEndTest, WelcomeLoginDashboardTransactionLogoutAndALaterLogin) {
  // Nobody enrolled: the welcome page first.
  ASSERT_TRUE(runUntil([&] { return welcomePage() != nullptr; }));
  auto* welcome = welcomePage();
  ASSERT_TRUE(runUntil([&] { return welcome->showsWelcome(); }));
  saveScreenshot(*root_, QStringLiteral("idp_welcome"));
  welcome->proceed();
  EXPECT_EQ(root_->navigator().routeNames(),
            QStringList{"HomeRoute"});  // the route does not change

  HeadlessV2Screen* form = waitForForm([&] { return loginForm(); }, QStringLiteral("login-form"));
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->showsLogoHeader());
  saveScreenshot(*root_, QStringLiteral("idp_login_form"));
  type(*form, QStringLiteral("userIdentity"), QStringLiteral("anna.muster@example.com"));
  type(*form, QStringLiteral("pin"), QStringLiteral("246810"));
  press(*form, QStringLiteral("Weiter"));

  form = waitForForm([&] { return loginForm(); }, QStringLiteral("otp-form"));
  ASSERT_NE(form, nullptr);
  saveScreenshot(*root_, QStringLiteral("idp_otp_form"));
  enterCode(*form);

  // The code reached the engine; the user's claims made the logged-in user.
  ASSERT_TRUE(loggedInAs(QStringLiteral("Anna Müster")));
  auto* title = root_->findChild<QLabel*>(QStringLiteral("DashboardTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("Anna Müster"));
  EXPECT_EQ(standinControl({{"command", "engineState"}}).value("iamSignedInTenant").toString(),
            QStringLiteral("skelmar"));
  ASSERT_TRUE(runUntil(
      [&] { return std::holds_alternative<shell::TimerActive>(root_->timeOutBloc().state()); }));
  saveScreenshot(*root_, QStringLiteral("idp_dashboard"));

  // A pushed payment is confirmed from the dashboard.
  auto* listener = transactions::TransactionListener::of(&root_->navigator());
  ASSERT_NE(listener, nullptr);
  const int confirmations =
      standinControl({{"command", "engineState"}}).value("confirmations").toInt();
  standinControl({{"command", "postBanner"},
                  {"bannerType", 2},
                  {"text", "Login to e-banking"},
                  {"timeout", 60}});
  ASSERT_TRUE(runUntil([&] { return listener->currentPanel() != nullptr; }));
  QWidget* panel = listener->currentPanel();
  kit::WlaPrimaryButton* accept = nullptr;
  if (auto* sheet = dynamic_cast<transactions::TransactionDetailsPanel*>(panel))
    accept = sheet->acceptButton();
  if (auto* token = dynamic_cast<transactions::TransactionTokenPanel*>(panel))
    accept = token->acceptButton();
  ASSERT_NE(accept, nullptr);
  saveScreenshot(*root_, QStringLiteral("idp_dashboard_transaction"));
  QTest::mouseClick(accept, Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] {
    return standinControl({{"command", "engineState"}}).value("confirmations").toInt() ==
           confirmations + 1;
  }));
  // The transaction's end (which starts the idle timer again) has arrived.
  ASSERT_TRUE(runUntil([&] {
    return standinControl({{"command", "engineState"}}).value("openTransaction").isNull();
  }));
  for (int i = 0; i < 5; ++i) testing::settle();
  EXPECT_TRUE(std::holds_alternative<shell::TimerActive>(root_->timeOutBloc().state()));

  // Logout: the engine's token cache is cleared for the logged-in user and the engine restarts.
  const int clears =
      standinControl({{"command", "engineState"}}).value("iamTokenCacheClears").toInt();
  const std::size_t requestsBefore = server_->requests().size();
  const auto updateChecks = [&] {
    const std::vector<testing::RecordedHttpRequest> requests = server_->requests();
    return std::count_if(requests.begin() + static_cast<std::ptrdiff_t>(requestsBefore),
                         requests.end(), [](const testing::RecordedHttpRequest& request) {
                           return request.path.endsWith(QLatin1String("/appsettings"));
                         });
  };
  auto* dashboard = root_->findChild<IdpDashboardPage*>();
  dashboard->pressLogout();
  // The login enrolled the account with the engine: the restart asks for a login of that user,
  // whose e-mail the form shows.
  ASSERT_TRUE(runUntil(
      [&] { return std::holds_alternative<shell::LoginRequired>(root_->appInitBloc().state()); }));
  EXPECT_EQ(standinControl({{"command", "engineState"}}).value("iamTokenCacheClears").toInt(),
            clears + 1);
  ASSERT_TRUE(runUntil(
      [&] { return std::holds_alternative<shell::TimerInactive>(root_->timeOutBloc().state()); }));
  form = waitForForm([&] { return loginForm(); }, QStringLiteral("login-form"));
  ASSERT_NE(form, nullptr);
  // One update check for the one login screen shown: the home page that the new one replaced
  // draws nothing more, so the state meant for its successor builds no second login screen.
  ASSERT_TRUE(runUntil([&] { return updateChecks() >= 1; }));
  runUntil([] { return false; }, 500ms);
  EXPECT_EQ(updateChecks(), 1);
  EXPECT_EQ(form->driver().scope(), JsonFormScope::subsequentLogin);
  QLineEdit* user = input(*form, QStringLiteral("userIdentity"), "UsernameField");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->text(), QStringLiteral("anna.muster@example.com"));
  saveScreenshot(*root_, QStringLiteral("idp_subsequent_login"));
  type(*form, QStringLiteral("pin"), QStringLiteral("246810"));
  press(*form, QStringLiteral("Weiter"));
  form = waitForForm([&] { return loginForm(); }, QStringLiteral("otp-form"));
  ASSERT_NE(form, nullptr);
  enterCode(*form);
  ASSERT_TRUE(loggedInAs(QStringLiteral("Anna Müster")));
}

TEST_F(IdpEndToEndTest, PinChangeEndsInSuccessAndDeviceRemovalLeadsBackToTheWelcome) {
  // Log in first (the engine signs in, so the token header can be had).
  ASSERT_TRUE(runUntil([&] { return welcomePage() != nullptr; }));
  welcomePage()->proceed();
  HeadlessV2Screen* form = waitForForm([&] { return loginForm(); }, QStringLiteral("login-form"));
  ASSERT_NE(form, nullptr);
  type(*form, QStringLiteral("userIdentity"), QStringLiteral("beat.beispiel@example.com"));
  type(*form, QStringLiteral("pin"), QStringLiteral("135791"));
  press(*form, QStringLiteral("Weiter"));
  form = waitForForm([&] { return loginForm(); }, QStringLiteral("otp-form"));
  ASSERT_NE(form, nullptr);
  enterCode(*form);
  ASSERT_TRUE(loggedInAs(QStringLiteral("Beat Beispiel")));
  auto* dashboard = root_->findChild<IdpDashboardPage*>();

  // The settings sheet of a logged-in user.
  dashboard->openMenu();
  ASSERT_TRUE(runUntil([&] { return !widgetsOf<shell::MenuBottomSheet>(root_).isEmpty(); }));
  saveScreenshot(*root_, QStringLiteral("idp_dashboard_menu"));
  auto* menu = widgetsOf<shell::MenuBottomSheet>(root_).front();
  shell::SettingsMenuItem* changePin = nullptr;
  for (auto* entry : menu->entries()) {
    if (entry->title() == shell::MenuBottomSheet::changePinLabel()) changePin = entry;
  }
  ASSERT_NE(changePin, nullptr);
  QTest::mouseClick(changePin, Qt::LeftButton);

  // The PIN change runs in a sheet and ends with "Success!" on the dashboard.
  const auto sheetForm = [&]() -> HeadlessV2Screen* {
    QWidget* sheet = dashboard->formSheet();
    return sheet != nullptr ? sheet->findChild<HeadlessV2Screen*>() : nullptr;
  };
  form = waitForForm(sheetForm, QStringLiteral("change-pin-form"));
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->showsLogoHeader());
  type(*form, QStringLiteral("currentPin"), QStringLiteral("135791"));
  type(*form, QStringLiteral("newPin"), QStringLiteral("975310"));
  type(*form, QStringLiteral("confirmPin"), QStringLiteral("975310"));
  saveScreenshot(*root_, QStringLiteral("idp_change_pin_sheet"));
  press(*form, QStringLiteral("PIN ändern"));
  QWidget* dialog = nullptr;
  // The sheet has gone; the dialog is the one overlay on the dashboard.
  ASSERT_TRUE(runUntil([&] {
    dialog = visibleChild(root_, QStringLiteral("IdpDialog"));
    return dialog != nullptr && root_->navigator().depth() == 2;
  }));
  bool success = false;
  for (auto* text : widgetsOf<kit::WlaTextView>(dialog))
    success = success || text->text() == "Success!";
  EXPECT_TRUE(success);
  saveScreenshot(*root_, QStringLiteral("idp_pin_changed"));
  EXPECT_EQ(server_->account("beat.beispiel@example.com")->pin, QStringLiteral("975310"));
  EXPECT_TRUE(
      std::holds_alternative<shell::LoggedIn>(root_->appInitBloc().state()));  // still logged in
  ASSERT_EQ(widgetsOf<shell::PopupButton>(dialog).size(), 1);
  auto* ok = widgetsOf<shell::PopupButton>(dialog).front();
  QTest::mouseClick(ok, Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return root_->navigator().depth() == 1; }));

  // Device removal: the server confirms and the account its login enrolled leaves this device.
  ASSERT_EQ(standinControl({{"command", "engineState"}}).value("users").toArray().size(), 1);
  dashboard->removeDevice();
  form = waitForForm(sheetForm, QStringLiteral("remove-device-form"));
  ASSERT_NE(form, nullptr);
  saveScreenshot(*root_, QStringLiteral("idp_remove_device_sheet"));
  press(*form, QStringLiteral("Entfernen"));
  ASSERT_TRUE(runUntil([&] { return welcomePage() != nullptr; }));
  EXPECT_EQ(server_->removedDevices(), QStringList{QStringLiteral("beat.beispiel@example.com")});
  EXPECT_TRUE(standinControl({{"command", "engineState"}}).value("users").toArray().isEmpty());
}

TEST_F(IdpEndToEndTest, TheLastEnrolledAccountIsRemovedFromTheLoginScreen) {
  standinControl({{"command", "setActivationCode"}, {"code", "ACT-3"}});
  auto repo = framework::ServiceRegistry::instance().get<bridge::SdkHandlerRepo>();
  ASSERT_TRUE(
      testing::await(repo->activateWithPinFlow("ACT-3", true, "135790", "skelmar", "user-anna"))
          .has_value());
  root_->appInitBloc().add(shell::RestartAppSdk{});
  ASSERT_TRUE(runUntil(
      [&] { return std::holds_alternative<shell::LoginRequired>(root_->appInitBloc().state()); }));
  HeadlessV2Screen* form = waitForForm([&] { return loginForm(); }, QStringLiteral("login-form"));
  ASSERT_NE(form, nullptr);
  // "Remove User" of the user list opens the sheet of enrolled accounts.
  ASSERT_TRUE(form->driver().onRemoveUserTap());
  form->driver().onRemoveUserTap()();
  EditUsersListBottomSheet* sheet = nullptr;
  ASSERT_TRUE(runUntil([&] {
    sheet = root_->findChild<EditUsersListBottomSheet*>();
    return sheet != nullptr && sheet->isVisible();
  }));
  ASSERT_EQ(sheet->users().size(), 1);
  for (const QLabel* label : sheet->findChildren<QLabel*>()) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
  }
  saveScreenshot(*root_, QStringLiteral("idp_edit_users_sheet"));
  // Tab reaches the sheet's own button, which shows where the focus is.
  auto* done = sheet->findChild<QPushButton*>(QStringLiteral("DoneButton"));
  ASSERT_NE(done, nullptr);
  EXPECT_TRUE(testing::tabTo(done));
  EXPECT_TRUE(testing::showsFocus(done));
  saveScreenshot(*root_, QStringLiteral("idp_edit_users_sheet_done_focused"));
  sheet->requestRemoval(0);
  QWidget* dialog = nullptr;
  ASSERT_TRUE(runUntil([&] {
    dialog = visibleChild(root_, QStringLiteral("IdpDialog"));
    return dialog != nullptr;
  }));
  saveScreenshot(*root_, QStringLiteral("idp_remove_account_dialog"));
  shell::PopupButton* remove = nullptr;
  for (auto* button : widgetsOf<shell::PopupButton>(dialog)) {
    if (button->label() == QStringLiteral("Remove")) remove = button;
  }
  ASSERT_NE(remove, nullptr);
  // The removal is held on its way; "Remove" pressed again at once (Return, Space), and the
  // account's remove icon with its popup's "Remove" again, send nothing more.
  standinControl({{"command", "clearRecords"}});
  standinControl({{"command", "scriptReply"}, {"requestId", 11}, {"hostile", "late"}});
  const QPointer<shell::PopupButton> pressed(remove);
  QTest::mouseClick(remove, Qt::LeftButton);
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
    if (!pressed.isNull()) QTest::keyClick(pressed, key);
  }
  ASSERT_TRUE(runUntil([] {
    return standinControl({{"command", "engineState"}}).value("heldReplies").toInt() > 0;
  }));
  sheet->requestRemoval(0);
  testing::settle();
  if (QWidget* again = visibleChild(root_, QStringLiteral("IdpDialog"))) {
    for (auto* button : widgetsOf<shell::PopupButton>(again)) {
      if (button->label() == QStringLiteral("Remove")) QTest::mouseClick(button, Qt::LeftButton);
    }
  }
  testing::settle();
  EXPECT_EQ(std::ranges::count(testing::requestIds(), 11), 1);
  standinControl({{"command", "releaseHeld"}});
  // The engine forgets the account, restarts, and with nobody left the welcome page returns; the
  // sheet closed itself.
  ASSERT_TRUE(runUntil([&] {
    IdpWelcomePage* welcome = welcomePage();
    return welcome != nullptr && welcome->showsWelcome() && root_->navigator().depth() == 1;
  }));
  EXPECT_TRUE(standinControl({{"command", "engineState"}}).value("users").toArray().isEmpty());
}

TEST_F(IdpEndToEndTest, AppSettingsVariantsOnTheLoginScreen) {
  struct Case {
    const char* name;
    int status;
    QByteArray body;
    bool dialog;
    bool expired;
  };
  const QByteArray newer =
      QByteArray(R"({"data":{"windows_build_number":"999999","windows_update_by":")");
  const Case cases[] = {
      {"newer build warns", 200, newer + "2099-01-01\"}}", true, false},
      {"expired build stops", 200, newer + "2001-01-01\"}}", true, true},
      {"server error leads to the login", 500, "{}", false, false},
  };
  for (const auto& c : cases) {
    server_->setAppSettings(c.status, c.body);
    std::optional<int> exitCode;
    // Each restart builds the welcome page and with it a new check.
    ASSERT_TRUE(restartToWelcome()) << c.name;
    welcomePage()->proceed();
    AppUpdateWrapper* wrapper = nullptr;
    ASSERT_TRUE(runUntil([&] {
      wrapper = home()->updateWrapper();
      return wrapper != nullptr &&
             !std::holds_alternative<AppUpdateInitial>(wrapper->cubit().state());
    })) << c.name;
    testing::settle();
    EXPECT_EQ(wrapper->dialog() != nullptr, c.dialog) << c.name;
    EXPECT_EQ(wrapper->showsPlaceholder(), c.dialog) << c.name;
    if (c.dialog) {
      saveScreenshot(*root_, QStringLiteral("idp_update_") + (c.expired ? "expired" : "available"));
      if (!c.expired) {
        wrapper->dialog()->press();
        ASSERT_TRUE(runUntil([&] { return !wrapper->showsPlaceholder(); })) << c.name;
      }
    }
    (void)exitCode;
  }
}

// One customer from the app-settings check to the device's removal; at the end no PIN, one-time
// code, authorisation code, token, session or transaction text may be found in the engine's log,
// the program's output or any file the run wrote.
TEST_F(IdpEndToEndTest, ACustomerJourneyLeavesNoSecretBehind) {
  const QString email = QStringLiteral("anna.muster@example.com");
  const QString pin = QStringLiteral("246810");
  const QString newPin = QStringLiteral("864209");
  // The server is shared by the tests: only the removals of this journey count.
  const qsizetype removalsBefore = server_->removedDevices().size();
  const QString otp = QStringLiteral("482916");
  const QString transactionText = QStringLiteral("Login to e-banking from 10.1.2.3 ref 77341");
  server_->setOtp(otp);

  // The app-settings check: a newer build is announced; the customer goes on to the login.
  server_->setAppSettings(
      200, R"({"data":{"windows_build_number":"999999","windows_update_by":"2099-01-01"}})");
  ASSERT_TRUE(restartToWelcome());
  welcomePage()->proceed();
  AppUpdateWrapper* wrapper = nullptr;
  ASSERT_TRUE(runUntil([&] {
    wrapper = home()->updateWrapper();
    return wrapper != nullptr && wrapper->dialog() != nullptr;
  }));
  wrapper->dialog()->press();
  ASSERT_TRUE(runUntil([&] { return !wrapper->showsPlaceholder(); }));

  // Login with the one-time code, the dashboard.
  ASSERT_TRUE(logIn(email, pin, QStringLiteral("Anna Müster")));
  auto* dashboard = root_->findChild<IdpDashboardPage*>();
  ASSERT_NE(dashboard, nullptr);

  // A pushed transaction, confirmed.
  auto* listener = transactions::TransactionListener::of(&root_->navigator());
  ASSERT_NE(listener, nullptr);
  const int confirmations =
      standinControl({{"command", "engineState"}}).value("confirmations").toInt();
  standinControl(
      {{"command", "postBanner"}, {"bannerType", 2}, {"text", transactionText}, {"timeout", 60}});
  ASSERT_TRUE(runUntil([&] { return listener->currentPanel() != nullptr; }));
  kit::WlaPrimaryButton* accept = nullptr;
  if (auto* sheet =
          dynamic_cast<transactions::TransactionDetailsPanel*>(listener->currentPanel())) {
    accept = sheet->acceptButton();
  }
  if (auto* token = dynamic_cast<transactions::TransactionTokenPanel*>(listener->currentPanel())) {
    accept = token->acceptButton();
  }
  ASSERT_NE(accept, nullptr);
  QTest::mouseClick(accept, Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] {
    return standinControl({{"command", "engineState"}}).value("confirmations").toInt() ==
               confirmations + 1 &&
           standinControl({{"command", "engineState"}}).value("openTransaction").isNull();
  }));
  for (int i = 0; i < 5; ++i) testing::settle();
  while (root_->navigator().depth() > 1) root_->navigator().pop();
  testing::settle();

  // The PIN change from the menu.
  dashboard->openMenu();
  // The shown sheet: one closed by an earlier test may still wait for its deletion.
  const auto shownMenu = [&]() -> shell::MenuBottomSheet* {
    for (auto* sheet : widgetsOf<shell::MenuBottomSheet>(root_)) {
      if (sheet->isVisible()) return sheet;
    }
    return nullptr;
  };
  ASSERT_TRUE(runUntil([&] { return shownMenu() != nullptr; }));
  shell::SettingsMenuItem* changePin = nullptr;
  for (auto* entry : shownMenu()->entries()) {
    if (entry->title() == shell::MenuBottomSheet::changePinLabel()) changePin = entry;
  }
  ASSERT_NE(changePin, nullptr);
  QTest::mouseClick(changePin, Qt::LeftButton);
  const auto sheetForm = [&]() -> HeadlessV2Screen* {
    QWidget* sheet = dashboard->formSheet();
    return sheet != nullptr ? sheet->findChild<HeadlessV2Screen*>() : nullptr;
  };
  HeadlessV2Screen* form = waitForForm(sheetForm, QStringLiteral("change-pin-form"));
  ASSERT_NE(form, nullptr);
  type(*form, QStringLiteral("currentPin"), pin);
  type(*form, QStringLiteral("newPin"), newPin);
  type(*form, QStringLiteral("confirmPin"), newPin);
  press(*form, QStringLiteral("PIN ändern"));
  QWidget* dialog = nullptr;
  ASSERT_TRUE(runUntil([&] {
    dialog = visibleChild(root_, QStringLiteral("IdpDialog"));
    return dialog != nullptr && root_->navigator().depth() == 2;
  }));
  EXPECT_EQ(server_->account(email)->pin, newPin);
  QTest::mouseClick(widgetsOf<shell::PopupButton>(dialog).front(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return root_->navigator().depth() == 1; }));

  // Logout; the account stays enrolled with the engine, so the next login is a subsequent one.
  dashboard->pressLogout();
  ASSERT_TRUE(runUntil(
      [&] { return std::holds_alternative<shell::LoginRequired>(root_->appInitBloc().state()); }));
  ASSERT_TRUE(logIn(email, newPin, QStringLiteral("Anna Müster")));
  dashboard = root_->findChild<IdpDashboardPage*>();
  ASSERT_NE(dashboard, nullptr);

  // Device removal: back to the welcome with nobody enrolled.
  dashboard->removeDevice();
  form = waitForForm(sheetForm, QStringLiteral("remove-device-form"));
  ASSERT_NE(form, nullptr);
  press(*form, QStringLiteral("Entfernen"));
  ASSERT_TRUE(runUntil([&] { return welcomePage() != nullptr; }));
  EXPECT_EQ(server_->removedDevices().mid(removalsBefore), QStringList{email});
  EXPECT_TRUE(standinControl({{"command", "engineState"}}).value("users").toArray().isEmpty());

  watch_->watchFolder(standinControl({{"command", "engineState"}}).value("storagePath").toString());
  watch_->addSecret(QStringLiteral("PIN"), pin);
  watch_->addSecret(QStringLiteral("new PIN"), newPin);
  watch_->addSecret(QStringLiteral("one-time code"), otp);
  watch_->addSecret(QStringLiteral("transaction text"), transactionText);
  const QStringList codes = server_->issuedCodes();
  EXPECT_GE(codes.size(), 2);
  for (const QString& code : codes) watch_->addSecret(QStringLiteral("authorisation code"), code);
  QSet<QString> tokens;
  QSet<QString> sessions;
  for (const testing::RecordedHttpRequest& request : server_->requests()) {
    if (!request.headers.value(QStringLiteral("token")).isEmpty())
      tokens.insert(request.headers.value("token"));
    const QString cookie = request.headers.value(QStringLiteral("cookie"));
    const qsizetype at = cookie.indexOf(QStringLiteral("IDP_SESSION="));
    if (at >= 0) sessions.insert(cookie.mid(at + 12).section(QLatin1Char(';'), 0, 0));
  }
  EXPECT_FALSE(tokens.isEmpty());
  for (const QString& token : tokens) watch_->addSecret(QStringLiteral("access token"), token);
  for (const QString& session : sessions)
    watch_->addSecret(QStringLiteral("session cookie"), session);
  const QStringList leaks = watch_->leaks();
  EXPECT_TRUE(leaks.isEmpty()) << leaks.join('\n').toStdString();
  server_->setOtp(QStringLiteral("135790"));
}

// Labels that would draw their text as markup.
QStringList labelsRenderingMarkup(const QWidget* root) {
  QStringList found;
  for (const QLabel* label : root->findChildren<QLabel*>()) {
    if (!label->isVisible()) continue;
    const bool markup = label->textFormat() == Qt::RichText ||
                        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (markup) found.append(label->objectName() + QStringLiteral(": ") + label->text());
  }
  return found;
}

// The visible dialog of the identity-provider pages whose texts include `text`.
QWidget* dialogSaying(const QWidget* root, const QString& text) {
  for (QWidget* dialog : root->findChildren<QWidget*>(QStringLiteral("IdpDialog"))) {
    if (!dialog->isVisible()) continue;
    for (auto* view : widgetsOf<kit::WlaTextView>(dialog)) {
      if (view->text() == text) return dialog;
    }
  }
  return nullptr;
}

TEST_F(IdpEndToEndTest, AServerThatTurnsTheCustomerAwayRemovesNothing) {
  // A first login makes the program know the customer's e-mail, which the later login shows.
  const QString anna = QStringLiteral("anna.muster@example.com");
  welcomePage()->proceed();
  ASSERT_TRUE(logIn(anna, server_->account(anna)->pin, QStringLiteral("Anna Müster")));
  root_->findChild<IdpDashboardPage*>()->pressLogout();
  ASSERT_TRUE(runUntil(
      [&] { return std::holds_alternative<shell::LoginRequired>(root_->appInitBloc().state()); }));
  const auto enrolled = [] {
    return standinControl({{"command", "engineState"}}).value("users").toArray().size();
  };
  ASSERT_EQ(enrolled(), 1);

  // The later login is answered with an error redirect and no code.
  server_->setDenyAccess(true);
  HeadlessV2Screen* form = waitForForm([&] { return loginForm(); }, QStringLiteral("login-form"));
  ASSERT_NE(form, nullptr);
  type(*form, QStringLiteral("pin"), QStringLiteral("246810"));
  press(*form, QStringLiteral("Weiter"));
  ASSERT_TRUE(
      runUntil([&] { return dialogSaying(root_, QStringLiteral("Login Failed!")) != nullptr; }));
  saveScreenshot(*root_, QStringLiteral("idp_login_denied"));
  EXPECT_EQ(enrolled(), 1);
  EXPECT_TRUE(std::holds_alternative<shell::LoginRequired>(root_->appInitBloc().state()));

  // Let in, the customer tries the device removal, which the server turns away too.
  server_->setDenyAccess(false);
  while (root_->navigator().depth() > 1) root_->navigator().pop();
  form = waitForForm([&] { return loginForm(); }, QStringLiteral("login-form"));
  ASSERT_NE(form, nullptr);
  type(*form, QStringLiteral("pin"), server_->account(anna)->pin);
  press(*form, QStringLiteral("Weiter"));
  form = waitForForm([&] { return loginForm(); }, QStringLiteral("otp-form"));
  ASSERT_NE(form, nullptr);
  enterCode(*form);
  ASSERT_TRUE(loggedInAs(QStringLiteral("Anna Müster")));
  auto* dashboard = root_->findChild<IdpDashboardPage*>();
  server_->setDenyAccess(true);
  const qsizetype removals = server_->removedDevices().size();
  dashboard->removeDevice();
  form = waitForForm(
      [&] {
        QWidget* sheet = dashboard->formSheet();
        return sheet != nullptr ? sheet->findChild<HeadlessV2Screen*>() : nullptr;
      },
      QStringLiteral("remove-device-form"));
  ASSERT_NE(form, nullptr);
  press(*form, QStringLiteral("Entfernen"));
  ASSERT_TRUE(runUntil(
      [&] { return dialogSaying(root_, QStringLiteral("Something went wrong!")) != nullptr; }));
  // Titled with the flow's own word, not with a message key the English table leaves untranslated.
  EXPECT_EQ(dialogSaying(root_, QStringLiteral("Error")),
            dialogSaying(root_, QStringLiteral("Something went wrong!")));
  saveScreenshot(*root_, QStringLiteral("idp_removal_denied"));
  server_->setDenyAccess(false);
  EXPECT_EQ(dashboard->formSheet(), nullptr);
  EXPECT_EQ(server_->removedDevices().size(), removals);
  EXPECT_EQ(enrolled(), 1);
  EXPECT_TRUE(std::holds_alternative<shell::LoggedIn>(root_->appInitBloc().state()));
}

TEST_F(IdpEndToEndTest, AFailedLogoutRestartsAlsoWhenItsDialogIsLeftWithEscape) {
  welcomePage()->proceed();
  const QString email = QStringLiteral("anna.muster@example.com");
  ASSERT_TRUE(logIn(email, server_->account(email)->pin, QStringLiteral("Anna Müster")));
  // The engine keeps the session's tokens.
  standinControl({{"command", "scriptReply"}, {"requestId", 202}, {"status", 2}});
  root_->findChild<IdpDashboardPage*>()->pressLogout();
  QWidget* dialog = nullptr;
  ASSERT_TRUE(runUntil([&] {
    dialog = visibleChild(root_, QStringLiteral("IdpDialog"));
    return dialog != nullptr;
  }));
  QWidget* focused = QApplication::focusWidget();
  QTest::keyClick(focused != nullptr ? focused : root_, Qt::Key_Escape);
  // The restart asks for the login of the account the login enrolled (its form's first page is
  // in before the next test begins).
  ASSERT_TRUE(runUntil(
      [&] { return std::holds_alternative<shell::LoginRequired>(root_->appInitBloc().state()); }));
  EXPECT_EQ(root_->navigator().depth(), 1);
  HeadlessV2Screen* form = waitForForm([&] { return loginForm(); }, QStringLiteral("login-form"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->driver().userEmail(), email);
}

// A first page that ends the login at the redirect address without a code (a form_post with
// error=login_required and an empty code) fails the login. The flow waits under one dialog and asks
// the server again only when the customer closes it, once per closing, however often the server
// answers so.
TEST_F(IdpEndToEndTest, AFirstPageWithoutACodeIsAskedForAgainOnlyWhenTheCustomerClosesTheDialog) {
  const auto authorizeRequests = [] {
    int count = 0;
    for (const auto& request : server_->requests()) {
      if (request.path == QLatin1String("/auth")) ++count;
    }
    return count;
  };
  const auto failedDialogs = [] {
    int count = 0;
    for (QWidget* dialog : root_->findChildren<QWidget*>(QStringLiteral("IdpDialog"))) {
      if (!dialog->isVisible()) continue;
      for (auto* view : widgetsOf<kit::WlaTextView>(dialog)) {
        if (view->text() == QLatin1String("Login Failed!")) ++count;
      }
    }
    return count;
  };
  server_->clearRequests();
  server_->hostile().arm(QStringLiteral("authorize:login"), testing::HostileAnswer::errorFormPost,
                         testing::Arming::everyRequest);
  welcomePage()->proceed();
  for (int closings = 0; closings < 3; ++closings) {
    ASSERT_TRUE(runUntil([&] { return failedDialogs() == 1; })) << closings;
    // Left alone, the program asks nothing more and shows nothing more.
    EXPECT_FALSE(runUntil([&] { return authorizeRequests() > closings + 1 || failedDialogs() > 1; },
                          std::chrono::seconds(1)))
        << closings;
    EXPECT_EQ(authorizeRequests(), closings + 1);
    EXPECT_EQ(failedDialogs(), 1);
    // Closed with a tap beside it or with Escape: either way the flow starts again, once.
    QWidget* dialog = root_->navigator().currentWidget();
    ASSERT_NE(dialog, nullptr);
    if (closings % 2 == 0) {
      QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
    } else {
      QWidget* focused = QApplication::focusWidget();
      QTest::keyClick(focused != nullptr ? focused : root_, Qt::Key_Escape);
    }
    ASSERT_TRUE(runUntil([&] { return authorizeRequests() == closings + 2; })) << closings;
  }
  // The server lets the customer in again: closing the last dialog brings the login form.
  ASSERT_TRUE(runUntil([&] { return failedDialogs() == 1; }));
  server_->hostile().disarm();
  QTest::mouseClick(root_->navigator().currentWidget(), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_NE(waitForForm([&] { return loginForm(); }, QStringLiteral("login-form")), nullptr);
  EXPECT_EQ(authorizeRequests(), 5);
  EXPECT_EQ(failedDialogs(), 0);
}

// Throws from its event handling, as a fault in any handler might.
class ThrowingReceiver : public QObject {
 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw std::runtime_error("a fault in a handler");
    return QObject::event(event);
  }
};

TEST_F(IdpEndToEndTest, AStrayExceptionShowsTheRuntimeErrorPopupInsteadOfEndingTheProgram) {
  ThrowingReceiver receiver;
  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
  shell::SingleButtonPopup* popup = nullptr;
  ASSERT_TRUE(runUntil([&] {
    for (auto* candidate : widgetsOf<shell::SingleButtonPopup>(root_)) {
      if (candidate->isVisible()) popup = candidate;
    }
    return popup != nullptr;
  }));
  // Its OK restarts the engine; the program goes on.
  const auto buttons = widgetsOf<shell::PopupButton>(popup);
  ASSERT_EQ(buttons.size(), 1);
  const QPointer<HomePage> old = home();
  QTest::mouseClick(buttons.front(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return home() != old && welcomePage() != nullptr; }));
}

// What holds the keyboard now, for a failure message.
std::string focusName() {
  const QWidget* focused = QApplication::focusWidget();
  if (focused == nullptr) return "nothing";
  return (QString::fromLatin1(focused->metaObject()->className()) + QLatin1Char(' ') +
          focused->objectName() + QLatin1Char(' ') + focused->accessibleName())
      .toStdString();
}

// Keys go where a customer's keyboard sends them: to whatever holds the focus.
void keyClick(QWidget* window, Qt::Key key) {
  QWidget* focused = QApplication::focusWidget();
  QTest::keyClick(focused != nullptr ? focused : window, key);
}

void keyClicks(const QString& text) {
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  QTest::keyClicks(focused, text);
}

// A new customer with only a keyboard: the login form takes what they type from its first field
// on, and on the dashboard the Return that closes a display message leaves the focus where a
// second Return presses nothing.
TEST_F(IdpEndToEndTest, TheKeyboardAloneLogsInAndAReturnAfterAClosedPanelDoesNotLogOut) {
  root_->activateWindow();
  ASSERT_TRUE(runUntil([&] { return root_->isActiveWindow(); }));
  const QString email = QStringLiteral("anna.muster@example.com");
  const QString pin = server_->account(email)->pin;
  testing::settle();
  // The welcome page opens with its button holding the focus: the first Return goes on.
  QWidget* getStarted = welcomePage()->findChild<QWidget*>(QStringLiteral("WelcomeButton"));
  ASSERT_EQ(QApplication::focusWidget(), getStarted) << focusName();
  keyClick(root_, Qt::Key_Return);
  HeadlessV2Screen* form = waitForForm([&] { return loginForm(); }, QStringLiteral("login-form"));
  ASSERT_NE(form, nullptr);
  // The form's first field holds the focus: the e-mail address typed lands there.
  EXPECT_EQ(QApplication::focusWidget(), input(*form, QStringLiteral("userIdentity")))
      << focusName();
  keyClicks(email);
  EXPECT_EQ(input(*form, QStringLiteral("userIdentity"))->text(), email);
  keyClick(root_, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), input(*form, QStringLiteral("pin"))) << focusName();
  keyClicks(pin);
  // On by Tab to the form's button, pressed by Return.
  kit::WlaPrimaryButton* next = nullptr;
  for (kit::WlaPrimaryButton* button : form->bottomButtons()) {
    if (button->params().label == QStringLiteral("Weiter")) next = button;
  }
  ASSERT_NE(next, nullptr);
  ASSERT_TRUE(testing::tabTo(next)) << focusName();
  keyClick(root_, Qt::Key_Return);
  form = waitForForm([&] { return loginForm(); }, QStringLiteral("otp-form"));
  ASSERT_NE(form, nullptr);
  keyClicks(server_->options().otp);
  ASSERT_TRUE(loggedInAs(QStringLiteral("Anna Müster")));
  auto* dashboard = root_->findChild<IdpDashboardPage*>();
  ASSERT_NE(dashboard, nullptr);
  QWidget* logout = dashboard->findChild<QWidget*>(QStringLiteral("LogoutIcon"));
  const int clears =
      standinControl({{"command", "engineState"}}).value("iamTokenCacheClears").toInt();
  testing::settle();
  EXPECT_NE(QApplication::focusWidget(), logout) << "the dashboard opens on logout";

  auto* listener = transactions::TransactionListener::of(&root_->navigator());
  ASSERT_NE(listener, nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    standinControl(
        {{"command", "postBanner"},
         {"bannerType", 0},
         {"text", R"({title: "Login", nonce: "kbd-nonce", instruction: "Scan it", timeout: 30})"}});
    transactions::DisplayMessagePanel* message = nullptr;
    ASSERT_TRUE(runUntil([&] {
      message = dynamic_cast<transactions::DisplayMessagePanel*>(listener->currentPanel());
      return message != nullptr && message->isVisible();
    }));
    testing::settle();
    ASSERT_EQ(QApplication::focusWidget(), message->closeButton()) << focusName();
    keyClick(root_, Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return root_->navigator().depth() == 1; }));
    testing::settle();
    // The focus rests where the page starts, on the page itself: on no control, neither logout
    // nor the header's menu.
    EXPECT_EQ(QApplication::focusWidget(), home()) << focusName();
    // In the second round the customer had put the focus on logout themselves before the
    // message came: it still does not come back there.
    if (round == 0) {
      saveScreenshot(*root_, QStringLiteral("idp_dashboard_after_message_by_keyboard"));
      ASSERT_TRUE(testing::tabTo(logout));
    }
  }
  keyClick(root_, Qt::Key_Return);  // presses nothing
  testing::settle();
  EXPECT_TRUE(std::holds_alternative<shell::LoggedIn>(root_->appInitBloc().state()));
  EXPECT_EQ(root_->navigator().depth(), 1);
  EXPECT_EQ(standinControl({{"command", "engineState"}}).value("iamTokenCacheClears").toInt(),
            clears);
}

TEST_F(IdpEndToEndTest, NamesFromTheServerAreShownAsText) {
  server_->addAccount({QStringLiteral("markup@example.com"), QStringLiteral("112233"),
                       QStringLiteral("user-markup"), QStringLiteral("<h1>Big</h1>"),
                       QStringLiteral("<img src=x>")});
  welcomePage()->proceed();
  ASSERT_TRUE(logIn(QStringLiteral("markup@example.com"), QStringLiteral("112233"),
                    QStringLiteral("<h1>Big</h1> <img src=x>")));
  auto* title = root_->findChild<QLabel*>(QStringLiteral("DashboardTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("<h1>Big</h1> <img src=x>"));
  EXPECT_TRUE(labelsRenderingMarkup(root_).isEmpty())
      << labelsRenderingMarkup(root_).join('\n').toStdString();
  for (const char* name : {"DashboardTitle", "DeviceLine"}) {
    auto* label = root_->findChild<QLabel*>(QLatin1String(name));
    ASSERT_NE(label, nullptr) << name;
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
  }
}

// Every overlay of the variant, opened on the screens it lies over: the update warning, the
// payment panel (a dialog here) and its result, the settings sheet, the PIN change's sheet, the
// sheet of enrolled accounts and its "Remove Account?"; and the other views that would cover the
// window: the offline screen (which this variant does not show) and the splash page after a
// failed restart. Tab and Shift+Tab go round each one's own controls and never reach the screen
// below; when it closes, the focus is back where it was.
TEST_F(IdpEndToEndTest, EveryOverlayHoldsTheKeyboardAndHandsTheFocusBack) {
  using testing::focusName;
  using testing::holdsTheKeyboard;
  // And every change of the stack on the way leaves the focus on what is on top, never on a
  // header's icon.
  testing::RouteFocusWatch routes(root_->navigator(), [](const QWidget* widget) {
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
      if (at->objectName() == QLatin1String("LogoutIcon") ||
          at->objectName() == QLatin1String("MenuIcon") ||
          dynamic_cast<const kit::WlaHeader*>(at) != nullptr) {
        return true;
      }
    }
    return false;
  });
  const auto top = [] { return root_->navigator().currentWidget(); };
  const auto focusBackOn = [](QWidget* before, const char* overlay) {
    EXPECT_TRUE(runUntil([&] { return QApplication::focusWidget() == before; }))
        << overlay << ": after it closed the focus is on "
        << focusName(QApplication::focusWidget()).toStdString() << ", not on "
        << focusName(before).toStdString();
  };

  // Logged in: a payment pushed to the dashboard.
  ASSERT_TRUE(runUntil([&] { return welcomePage() != nullptr; }));
  welcomePage()->proceed();
  HeadlessV2Screen* form = waitForForm([&] { return loginForm(); }, QStringLiteral("login-form"));
  ASSERT_NE(form, nullptr);
  // An account of its own, whose PIN no other test changes.
  if (!server_->account(QStringLiteral("carla.walk@example.com"))) {
    server_->addAccount({QStringLiteral("carla.walk@example.com"), QStringLiteral("112358"),
                         QStringLiteral("user-carla"), QStringLiteral("Carla"),
                         QStringLiteral("Walk")});
  }
  type(*form, QStringLiteral("userIdentity"), QStringLiteral("carla.walk@example.com"));
  type(*form, QStringLiteral("pin"), QStringLiteral("112358"));
  press(*form, QStringLiteral("Weiter"));
  form = waitForForm([&] { return loginForm(); }, QStringLiteral("otp-form"));
  ASSERT_NE(form, nullptr);
  enterCode(*form);
  ASSERT_TRUE(loggedInAs(QStringLiteral("Carla Walk")));
  auto* dashboard = testing::idpDashboard(*root_);
  ASSERT_NE(dashboard, nullptr);
  auto* menuIcon = dashboard->findChild<QWidget*>(QStringLiteral("MenuIcon"));
  ASSERT_NE(menuIcon, nullptr);
  menuIcon->setFocus(Qt::TabFocusReason);
  testing::settle();
  ASSERT_EQ(QApplication::focusWidget(), menuIcon);

  auto* listener = transactions::TransactionListener::of(&root_->navigator());
  ASSERT_NE(listener, nullptr);
  standinControl({{"command", "postBanner"},
                  {"bannerType", 2},
                  {"text", "Login to e-banking"},
                  {"timeout", 60}});
  ASSERT_TRUE(runUntil([&] {
    return listener->currentPanel() != nullptr && listener->currentPanel()->isVisible();
  }));
  EXPECT_TRUE(holdsTheKeyboard(top(), QStringLiteral("payment panel (dialog)")));
  kit::WlaPrimaryButton* accept = nullptr;
  if (auto* sheet = dynamic_cast<transactions::TransactionDetailsPanel*>(listener->currentPanel()))
    accept = sheet->acceptButton();
  if (auto* token = dynamic_cast<transactions::TransactionTokenPanel*>(listener->currentPanel()))
    accept = token->acceptButton();
  ASSERT_NE(accept, nullptr);
  QTest::mouseClick(accept, Qt::LeftButton);
  // Its result, in the same dialog, is closed by its own button.
  QWidget* ok = nullptr;
  ASSERT_TRUE(testing::runUntilAdvancing(*clock_, std::chrono::milliseconds(10), [&] {
    ok = nullptr;
    for (QWidget* widget : top()->findChildren<QWidget*>()) {
      if (widget->isVisible() && widget->accessibleName() == QStringLiteral("Ok")) ok = widget;
    }
    return ok != nullptr || root_->navigator().depth() == 1;
  }));
  if (root_->navigator().depth() == 2) {
    EXPECT_TRUE(holdsTheKeyboard(top(), QStringLiteral("payment result (dialog)")));
    clock_->advance(std::chrono::seconds(1));
    QTest::mouseClick(ok, Qt::LeftButton);
  }
  ASSERT_TRUE(runUntil([&] { return root_->navigator().depth() == 1; }));
  focusBackOn(menuIcon, "payment panel (dialog)");

  // The offline screen stands in the navigator's place only over the management-server
  // variant's dashboard: here a lost connection covers nothing, and the keys stay with the
  // dashboard, where the customer put the focus.
  standinControl({{"command", "postConnectionState"}, {"state", 6}});
  ASSERT_TRUE(runUntil([&] {
    return std::holds_alternative<shell::NetworkDisconnected>(
        root_->networkHandler().bloc().state());
  }));
  testing::settle();
  EXPECT_FALSE(root_->networkHandler().showsOfflineView());
  EXPECT_EQ(root_->navigator().coveringView(), nullptr);
  focusBackOn(menuIcon, "lost connection");
  std::cout << "[ overlay  ] offline screen: not shown in this variant" << std::endl;
  standinControl({{"command", "postConnectionState"}, {"state", 0}});

  // The settings sheet, closed by Escape, on a German and a French desktop: it opens on its first
  // entry with the ring up, so the first Return opens help and the first Tab goes down the list.
  for (const char* desktop : {"de", "fr"}) {
    const QString name = QStringLiteral("settings sheet (%1)").arg(QLatin1String(desktop));
    testing::useDesktopLanguage(*root_, QString::fromLatin1(desktop));
    QTest::keyClick(menuIcon, Qt::Key_Return);
    shell::MenuBottomSheet* sheet = nullptr;
    ASSERT_TRUE(runUntil([&] {
      for (auto* candidate : widgetsOf<shell::MenuBottomSheet>(root_)) {
        if (candidate->isVisible()) sheet = candidate;
      }
      return sheet != nullptr;
    }));
    testing::settle();
    EXPECT_TRUE(testing::opensOnItsControl(top(), name, sheet->entries().front()->title()));
    EXPECT_TRUE(holdsTheKeyboard(top(), name));
    saveScreenshot(*root_, QStringLiteral("settings_sheet_opened_%1").arg(QLatin1String(desktop)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return root_->navigator().depth() == 1; }));
    focusBackOn(menuIcon, "settings sheet");
  }
  // Back to the desktop the program started on.
  const std::optional<l10n::AppLocale> desktop = l10n::devicePreferredLocale();
  testing::useDesktopLanguage(*root_, desktop ? desktop->languageCode() : QStringLiteral("en"));

  // The PIN change's sheet, left with Escape.
  dashboard->openMenu();
  shell::MenuBottomSheet* menu = nullptr;
  ASSERT_TRUE(runUntil([&] {
    for (auto* sheet : widgetsOf<shell::MenuBottomSheet>(root_)) {
      if (sheet->isVisible()) menu = sheet;
    }
    return menu != nullptr;
  }));
  shell::SettingsMenuItem* changePin = nullptr;
  for (auto* entry : menu->entries()) {
    if (entry->title() == shell::MenuBottomSheet::changePinLabel()) changePin = entry;
  }
  ASSERT_NE(changePin, nullptr);
  clock_->advance(std::chrono::seconds(1));
  QTest::mouseClick(changePin, Qt::LeftButton);
  const auto sheetForm = [&]() -> HeadlessV2Screen* {
    QWidget* sheet = dashboard->formSheet();
    return sheet != nullptr ? sheet->findChild<HeadlessV2Screen*>() : nullptr;
  };
  form = waitForForm(sheetForm, QStringLiteral("change-pin-form"));
  ASSERT_NE(form, nullptr);
  type(*form, QStringLiteral("currentPin"), QStringLiteral("112358"));
  EXPECT_TRUE(holdsTheKeyboard(top(), QStringLiteral("PIN change sheet")));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(runUntil([&] { return root_->navigator().depth() == 1; }));

  // On the login screen of an enrolled account: the sheet of accounts, and "Remove Account?",
  // whose Cancel leaves the focus on the sheet where it was.
  standinControl({{"command", "setActivationCode"}, {"code", "ACT-4"}});
  auto repo = framework::ServiceRegistry::instance().get<bridge::SdkHandlerRepo>();
  ASSERT_TRUE(
      testing::await(repo->activateWithPinFlow("ACT-4", true, "135790", "skelmar", "user-otto"))
          .has_value());
  root_->appInitBloc().add(shell::RestartAppSdk{});
  ASSERT_TRUE(runUntil(
      [&] { return std::holds_alternative<shell::LoginRequired>(root_->appInitBloc().state()); }));
  form = waitForForm([&] { return loginForm(); }, QStringLiteral("login-form"));
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(form->driver().onRemoveUserTap());
  form->driver().onRemoveUserTap()();
  EditUsersListBottomSheet* sheet = nullptr;
  ASSERT_TRUE(runUntil([&] {
    sheet = root_->findChild<EditUsersListBottomSheet*>();
    return sheet != nullptr && sheet->isVisible();
  }));
  testing::settle();
  EXPECT_TRUE(holdsTheKeyboard(top(), QStringLiteral("sheet of enrolled accounts")));
  auto* done = sheet->findChild<QPushButton*>(QStringLiteral("DoneButton"));
  ASSERT_NE(done, nullptr);
  done->setFocus(Qt::TabFocusReason);
  sheet->requestRemoval(0);
  QWidget* dialog = nullptr;
  ASSERT_TRUE(runUntil([&] {
    dialog = visibleChild(root_, QStringLiteral("IdpDialog"));
    return dialog != nullptr;
  }));
  EXPECT_TRUE(holdsTheKeyboard(top(), QStringLiteral("\"Remove Account?\" dialog")));
  shell::PopupButton* cancel = nullptr;
  for (auto* button : widgetsOf<shell::PopupButton>(dialog)) {
    if (button->label() != QStringLiteral("Remove")) cancel = button;
  }
  ASSERT_NE(cancel, nullptr);
  cancel->setFocus(Qt::TabFocusReason);
  QTest::keyClick(cancel, Qt::Key_Return);
  ASSERT_TRUE(
      runUntil([&] { return visibleChild(root_, QStringLiteral("IdpDialog")) == nullptr; }));
  focusBackOn(done, "\"Remove Account?\" dialog");

  // A dialog of this variant with one button (a logout the engine refused, a failed flow): it
  // opens on that button, its ring up, and Return closes it.
  {
    QWidget* before = QApplication::focusWidget();
    showIdpDialog(root_->navigator(), QStringLiteral("Error"),
                  QStringLiteral("Something went wrong!"),
                  {DialogAction{QStringLiteral("OK"), {}}});
    ASSERT_TRUE(
        runUntil([&] { return visibleChild(root_, QStringLiteral("IdpDialog")) != nullptr; }));
    EXPECT_TRUE(testing::opensOnItsControl(top(), QStringLiteral("dialog with one button"),
                                           QStringLiteral("OK")));
    EXPECT_TRUE(holdsTheKeyboard(top(), QStringLiteral("dialog with one button")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(
        runUntil([&] { return visibleChild(root_, QStringLiteral("IdpDialog")) == nullptr; }));
    focusBackOn(before, "dialog with one button");
  }

  // The update warning over the welcome page, with nobody enrolled.
  for (const auto& value : standinControl({{"command", "engineState"}}).value("users").toArray()) {
    const QJsonObject user = value.toObject();
    (void)testing::await(
        repo->removeUser(user.value("tenantId").toString(), user.value("userId").toString()));
  }
  server_->setAppSettings(
      200, R"({"data":{"windows_build_number":"999999","windows_update_by":"2099-01-01"}})");
  ASSERT_TRUE(restartToWelcome());
  welcomePage()->proceed();
  AppUpdateWrapper* wrapper = nullptr;
  ASSERT_TRUE(runUntil([&] {
    wrapper = home()->updateWrapper();
    return wrapper != nullptr && wrapper->dialog() != nullptr && wrapper->dialog()->isVisible();
  }));
  EXPECT_TRUE(holdsTheKeyboard(top(), QStringLiteral("update warning")));
  wrapper->dialog()->press();
  ASSERT_TRUE(runUntil([&] { return !wrapper->showsPlaceholder(); }));

  // The splash page, in place of every route once a restart of the engine failed: the focus is
  // on it, and Tab goes round its way out (Retry, Close). It reads in the desktop's language.
  const testing::StartFailureWords desktops[] = {
      {"de",
       QStringLiteral("Die App ist nicht korrekt initialisiert, bitte starten Sie die App neu."),
       QStringLiteral("Erneut versuchen"), QStringLiteral("Schließen")},
      {"fr",
       QStringLiteral("L\u2019application n\u2019est pas initialisée correctement. Veuillez "
                      "redémarrer l\u2019application."),
       QStringLiteral("Réessayer"), QStringLiteral("Fermer")},
  };
  for (const auto& words : desktops) {
    SCOPED_TRACE(words.desktop);
    testing::useDesktopLanguage(*root_, QString::fromLatin1(words.desktop));
    root_->showRestartFailure(QStringLiteral("The engine did not start."));
    ASSERT_TRUE(runUntil([&] {
      return root_->navigator().routeNames() == QStringList{QStringLiteral("SplashRoute")};
    }));
    testing::settle();
    EXPECT_EQ(QApplication::focusWidget(), top())
        << focusName(QApplication::focusWidget()).toStdString();
    EXPECT_TRUE(holdsTheKeyboard(top(), QStringLiteral("splash page after a failed restart")));
    auto* splash = dynamic_cast<shell::SplashPage*>(top());
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(
        testing::readsInOneLanguage(*splash, words, QStringLiteral("The engine did not start.")));
    saveScreenshot(*root_,
                   QStringLiteral("start_failure_zephon_%1").arg(QLatin1String(words.desktop)));
  }
  testing::useDesktopLanguage(*root_, desktop ? desktop->languageCode() : QStringLiteral("en"));
  // Its Retry, pressed by keyboard, hides with the panel as the engine restarts: the keyboard goes
  // to the page, so the next Return or Space restarts nothing more.
  root_->showRestartFailure(QStringLiteral("The engine did not start."));
  auto* splash = dynamic_cast<shell::SplashPage*>(top());
  ASSERT_NE(splash, nullptr);
  auto* retry = splash->findChild<QWidget*>(QStringLiteral("startFailureRetry"));
  ASSERT_NE(retry, nullptr);
  ASSERT_TRUE(testing::tabTo(retry));
  standinControl({{"command", "scriptReply"}, {"requestId", 47}, {"hostile", "late"}});
  const auto restarts = [] { return std::ranges::count(testing::requestIds(), 47); };
  const auto before = restarts();
  clock_->advance(std::chrono::seconds(1));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(runUntil([] {
    return standinControl({{"command", "engineState"}}).value("heldReplies").toInt() > 0;
  }));
  EXPECT_EQ(QApplication::focusWidget(), splash)
      << focusName(QApplication::focusWidget()).toStdString();
  clock_->advance(std::chrono::seconds(1));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  testing::settle();
  EXPECT_EQ(restarts() - before, 1);
  standinControl({{"command", "releaseHeld"}});
  ASSERT_TRUE(restartToWelcome());
  EXPECT_TRUE(routes.findings().isEmpty()) << routes.findings().join(u'\n').toStdString();
}

}  // namespace
}  // namespace rododez::idp
