// A customer's whole life with the management-server variant, in one run of the program
// (offscreen, stand-in engine, fake onboarding server, real widgets, a manual clock): welcome,
// onboarding, activation, a wrong PIN and then the right one, an update installed from a
// verified download, pushed transactions accepted, declined and expired, a display message, an
// engine runtime error, the connection lost and back, a PIN change, the idle time-out and the
// factory reset. At the end nothing the customer typed or was sent (PINs,
// codes, card number, nonce, transaction texts) may be found in the engine's log, the program's
// output or any file the run wrote.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <chrono>
#include <memory>
#include <vector>

#include "account/features/activation/ui/activation_page.h"
#include "account/features/change_pin/ui/change_pin_page.h"
#include "account/features/dashboard/ui/dashboard_page.h"
#include "account/features/factory_reset/ui/factory_reset_page.h"
#include "account/features/login/ui/login_page.h"
#include "account/features/set_new_pin/ui/activation_success_page.h"
#include "account/features/set_new_pin/ui/set_new_pin_page.h"
#include "account/features/settings/ui/settings_page.h"
#include "account/features/update/state_management/update_bloc.h"
#include "app/application.h"
#include "app/onboarding_wiring.h"
#include "app/transaction_steps.h"
#include "bridge/domain/corvex_repo.h"
#include "bridge/model/http_models.h"
#include "fakes/event_loop.h"
#include "fakes/fake_onboarding_server.h"
#include "fakes/https_test_server.h"
#include "fakes/installer_recorder.h"
#include "fakes/popup_press.h"
#include "fakes/program_start.h"
#include "fakes/secret_watch.h"
#include "fakes/standin_client.h"
#include "fakes/widget_lookup.h"
#include "kit/buttons/wla_icon_button.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/wla_secure_text_field.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/inputs/wla_text_input_field.h"
#include "kit/layouts/items/wla_menu_item.h"
#include "kit/utils/tap_lock.h"
#include "l10n/generated/l10n.h"
#include "onboarding/trellu/ui/trellu_page.h"
#include "onboarding/trellu/ui/trellu_pages.h"
#include "onboarding/trellu_data/repositories/trellu_repo_impl.h"
#include "platform/clock.h"
#include "shell/core/services/app_size_service.h"
#include "shell/features/loading_indicator/services/loading_indicator_service.h"
#include "shell/features/network_connectivity/network_connectivity_handler.h"
#include "shell/features/popup/ui/popup_views.h"
#include "shell/features/welcome/ui/welcome_page.h"
#include "shell/route/app_router.h"
#include "transactions/tms/ui/qr_code_widget.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_panels.h"

namespace rododez::app {
namespace {

using rododez::testing::runUntil;
using rododez::testing::standinControl;
using rododez::testing::widgetOf;
using namespace std::chrono_literals;

// What the customer types and is sent in this journey; each one is searched for at the end.
const QString kUserName = QStringLiteral("new bie");
const QString kBankPin = QStringLiteral("4711");  // the e-banking PIN of the onboarding pages
const QString kCardNumber = QStringLiteral("123456789");
const QString kActivationCode = QStringLiteral("ACT-7788");
const QString kPin = QStringLiteral("Sommer2026!");
const QString kWrongPin = QStringLiteral("Falsch2026?");
const QString kNewPin = QStringLiteral("Herbst2027#");
const QString kNonce = QStringLiteral("e2e-nonce-4242");
const QString kMessageBody = QStringLiteral("Scan it with care 7731");

using rododez::testing::settleProgram;

using rododez::testing::saveScreenshot;

class VokasJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    watch_ = std::make_unique<testing::SecretWatch>();
    server_ = std::make_unique<testing::FakeOnboardingServer>();
    updates_.routes().Get(
        "/dl/RododezSetup.exe", [](const httplib::Request&, httplib::Response& response) {
          response.set_content(kInstaller.toStdString(), "application/octet-stream");
        });
    updates_.start();
    // The program keeps its files in the secret watch's folders.
    shell::LocatorOptions options;
    options.hooks = moduleHooks();
    // The installer is downloaded for real (trusting the test authority).
    installer_.addTo(options.hooks, [](account::UpdateBloc::Installer& installer) {
      installer.download.sslConfiguration =
          platform::TlsTrust{testing::TestCertificates::shared().caPem, false};
    });
    root_.reset(testing::launchProgram(std::move(options), &clock_));
    ASSERT_NE(root_, nullptr);
    l10n::S::load(l10n::AppLocale(QStringLiteral("de")));
    auto& registry = framework::ServiceRegistry::instance();
    // The configured onboarding, pointed at the fake server.
    auto engine = registry.get<bridge::SdkHandlerRepo>();
    registry.get<account::OnboardingEntry>()->start = onboardingLauncher(router(), [this, engine] {
      return onboarding::makeTrelluBloc(
          std::make_shared<onboarding::TrelluRepoImpl>(server_->startUrl(QStringLiteral("skelmar")),
                                                       engine, bridge::httpRequestConstantBytes()));
    });
    root_->navigator().setTransitionDuration(0);
    account::ActivationSuccessRoute::setTransitionDuration(0);
    testing::HttpsTestServer::trustInStandin();
    standinControl({{"command", "setActivationCode"}, {"code", kActivationCode}});
  }
  void TearDown() override {
    root_.reset();
    settleProgram();
    server_.reset();
    updates_.stop();
  }

  framework::Navigator& navigator() { return root_->navigator(); }
  static shell::AppRouter& router() {
    return *framework::ServiceRegistry::instance().get<shell::AppRouter>();
  }
  QWidget* top() { return navigator().currentWidget(); }
  template <typename Page>
  Page* page() {
    for (QWidget* widget : navigator().routeWidgets()) {
      if (auto* typed = dynamic_cast<Page*>(widget)) return typed;
    }
    return nullptr;
  }

  // The main buttons take one tap a second (on the program's clock).
  void tap(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    clock_.advance(kit::TapLock::kLockTime);
    QTest::mouseClick(widget, Qt::LeftButton);
    settleProgram();
  }
  void typeInto(kit::WlaSecureTextFieldWrapper* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field->field(), text);
    settleProgram();
  }
  bool loadingShown() {
    for (QWidget* route : navigator().routeWidgets()) {
      if (shell::LoadingIndicatorService::isLoadingDialog(route)) return true;
    }
    return false;
  }
  // The popup on top once shown and the indicator has gone; its title.
  std::optional<QString> waitForPopup() {
    const bool shown = runUntil([&] {
      settleProgram();
      return widgetOf<shell::PopupTitle>(top()) != nullptr && !loadingShown();
    });
    if (!shown) return std::nullopt;
    return widgetOf<shell::PopupTitle>(top())->text();
  }
  void closePopup() {
    tap(widgetOf<shell::PopupButton>(top()));
    ASSERT_TRUE(runUntil([&] { return widgetOf<shell::PopupTitle>(top()) == nullptr; }));
  }
  // Waits for the route stack, then lets the engine's late notifications settle.
  bool waitForStack(const QStringList& names) {
    if (!runUntil([&] { return navigator().routeNames() == names; })) return false;
    for (int i = 0; i < 3; ++i) {
      standinControl({{"command", "engineState"}});
      settleProgram();
    }
    return runUntil([&] { return navigator().routeNames() == names && !loadingShown(); });
  }
  onboarding::TrelluPage* onboardingPage() { return dynamic_cast<onboarding::TrelluPage*>(top()); }
  QWidget* onboardingWidget(const char* name) {
    auto* trellu = onboardingPage();
    return trellu == nullptr || trellu->currentPage() == nullptr
               ? nullptr
               : trellu->currentPage()->findChild<QWidget*>(QString::fromLatin1(name));
  }
  template <typename P>
  P* onboardingShown() {
    auto* trellu = onboardingPage();
    return trellu == nullptr ? nullptr : dynamic_cast<P*>(trellu->currentPage());
  }
  // Types the PIN on the login screen and submits it with Enter.
  void logIn(const QString& pin) {
    auto* login = page<account::LoginPage>();
    ASSERT_NE(login, nullptr);
    login->pinField()->field()->setFocus();
    typeInto(login->pinField(), pin);
    QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
    settleProgram();
  }

  // Presses the button of the popup on top with this label.
  void pressPopup(const QString& label) { rododez::testing::pressPopupButton(top(), label); }

  static inline const QByteArray kInstaller =
      QByteArray("MZ the next Rododez, verified ") + QByteArray(4096, 'r');

  std::unique_ptr<testing::SecretWatch> watch_;
  std::unique_ptr<testing::FakeOnboardingServer> server_;
  testing::HttpsTestServer updates_;
  testing::InstallerRecorder installer_;
  platform::ManualClock clock_;
  std::unique_ptr<shell::MyWidget> root_;
};

TEST_F(VokasJourney, FromWelcomeToFactoryResetWithoutASecretLeft) {
  root_->show();
  clock_.advance(1s);
  ASSERT_TRUE(runUntil([&] { return navigator().currentName() == "WelcomeRoute"; }));

  // Welcome, then the activation screen's onboarding link.
  tap(widgetOf<shell::WelcomeGetStartedButton>(top())->button());
  ASSERT_EQ(navigator().routeNames(), QStringList{"ActivationRoute"});
  tap(page<account::ActivationPage>()->getActivationCodeLink());
  ASSERT_TRUE(runUntil([&] {
    settleProgram();
    return onboardingPage() != nullptr && !loadingShown();
  }));

  // Onboarding: user name, e-banking PIN, the card, and the code comes back.
  auto* input = dynamic_cast<QLineEdit*>(onboardingWidget("input"));
  ASSERT_NE(input, nullptr);
  QTest::keyClicks(input, kUserName);
  QTest::keyClick(input, Qt::Key_Return);
  ASSERT_TRUE(runUntil([&] {
    settleProgram();
    return dynamic_cast<kit::WlaSecureTextField*>(onboardingWidget("input")) != nullptr;
  }));
  QTest::keyClicks(dynamic_cast<QLineEdit*>(onboardingWidget("input")), kBankPin);
  tap(onboardingWidget("mainButton"));
  ASSERT_TRUE(runUntil([&] {
    settleProgram();
    return onboardingShown<onboarding::DevicePage>() != nullptr;
  }));
  const auto entries =
      onboardingPage()->currentPage()->findChildren<QWidget*>(QStringLiteral("deviceEntry"));
  ASSERT_EQ(entries.size(), 3);
  tap(entries[1]);
  ASSERT_TRUE(runUntil([&] {
    settleProgram();
    return onboardingShown<onboarding::CardPage>() != nullptr;
  }));
  QTest::keyClicks(onboardingShown<onboarding::CardPage>()->input(), kCardNumber);
  QTest::keyClick(onboardingShown<onboarding::CardPage>()->input(), Qt::Key_Return);

  // Activation: the set-new-PIN page, filled in by the onboarding, then the dashboard.
  ASSERT_TRUE(waitForStack({"ActivationRoute", "SetNewPinRoute"}));
  auto* setPin = page<account::SetNewPinPage>();
  ASSERT_NE(setPin, nullptr);
  EXPECT_EQ(setPin->bloc().state().activationCode, kActivationCode);
  typeInto(setPin->newPinField(), kPin);
  typeInto(setPin->confirmPinField(), kPin);
  tap(setPin->activateButton());
  ASSERT_TRUE(
      runUntil([&] { return dynamic_cast<account::ActivationSuccessRoute*>(top()) != nullptr; }));
  ASSERT_TRUE(runUntil([&] { return !loadingShown(); }));
  tap(dynamic_cast<account::ActivationSuccessRoute*>(top())->page()->button());
  ASSERT_EQ(navigator().routeNames(), QStringList{"DashboardRoute"});

  // A new run of the engine: the login screen. A wrong PIN first, then the right one.
  root_->appInitBloc().add(shell::RestartAppSdk{});
  ASSERT_TRUE(waitForStack({"LoginRoute"}));
  logIn(kWrongPin);
  const auto refused = waitForPopup();
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(*refused, QStringLiteral("Login fehlgeschlagen"));
  saveScreenshot(*root_, "journey_wrong_pin");
  closePopup();

  // The right PIN, and the engine announces an update: downloaded, its digest checked, the
  // installer started and the process ended two seconds later.
  const l10n::S& s = l10n::S::current();
  standinControl(
      {{"command", "setUpdateInformation"},
       {"status", 1},
       {"downloadUrl", updates_.origin() + "/dl/RododezSetup.exe"},
       {"digest", QString::fromLatin1(
                      QCryptographicHash::hash(kInstaller, QCryptographicHash::Sha256).toHex())},
       {"remainingSeconds", 86400}});
  standinControl({{"command", "scriptReply"}, {"requestId", 27}, {"status", 1}});
  logIn(kPin);
  const auto offered = waitForPopup();
  ASSERT_TRUE(offered.has_value());
  ASSERT_EQ(*offered, s.update_available_title());
  saveScreenshot(*root_, "journey_update_available");
  pressPopup(s.update_now());
  ASSERT_TRUE(runUntil([&] {
    settleProgram();
    return !installer_.launched.empty() && installer_.exitClock.pendingCount() > 0;
  }));
  EXPECT_EQ(installer_.launched.front(), kInstaller);
  EXPECT_TRUE(installer_.exits.empty());
  installer_.exitClock.advance(2s);
  EXPECT_EQ(installer_.exits, std::vector<int>{0});

  // The next run (the updated program): the login screen, the right PIN, the dashboard.
  standinControl({{"command", "setUpdateInformation"}});
  root_->appInitBloc().add(shell::RestartAppSdk{});
  ASSERT_TRUE(waitForStack({"LoginRoute"}));
  logIn(kPin);
  ASSERT_TRUE(waitForStack({"DashboardRoute"}));

  // Pushed transactions once the dashboard has opened confirmation.
  auto* listener = root_->findChild<transactions::TransactionListener*>();
  ASSERT_NE(listener, nullptr);
  ASSERT_TRUE(
      testing::runUntilAdvancing(clock_, 10ms, [&] { return listener->tmsBloc().isOpen(); }));
  testing::TransactionSteps steps(*root_, *listener, clock_);
  auto* payment = steps.push(testing::kPaymentText, 60);
  ASSERT_NE(payment, nullptr);
  QTest::mouseClick(payment->acceptButton(), Qt::LeftButton);
  auto* result = steps.resultPage();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(
      std::holds_alternative<transactions::TransactionApproved>(listener->tmsBloc().state()));
  QTest::mouseClick(result->button(), Qt::LeftButton);
  ASSERT_TRUE(steps.backOnDashboard());

  clock_.advance(1s);  // past the panel buttons' tap lock
  payment = steps.push(testing::kPaymentText, 60);
  ASSERT_NE(payment, nullptr);
  QTest::mouseClick(payment->declineButton(), Qt::LeftButton);
  result = steps.resultPage();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(std::holds_alternative<transactions::TransactionFailed>(listener->tmsBloc().state()));
  QTest::mouseClick(result->button(), Qt::LeftButton);
  ASSERT_TRUE(steps.backOnDashboard());

  clock_.advance(1s);
  payment = steps.push(testing::kPaymentText, 2);
  ASSERT_NE(payment, nullptr);
  for (int i = 0; i < 3; ++i) {
    clock_.advance(1s);
    settleProgram();
  }
  // The engine ends the unanswered transaction itself once its time has run out.
  standinControl({{"command", "advanceClock"}, {"seconds", 5}});
  result = steps.resultPage();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(
      std::holds_alternative<transactions::TransactionTimeout>(listener->tmsBloc().state()));
  QTest::mouseClick(result->button(), Qt::LeftButton);
  ASSERT_TRUE(steps.backOnDashboard());
  EXPECT_EQ(standinControl({{"command", "engineState"}}).value("confirmations").toInt(), 2);

  // A display message with its nonce as a QR code.
  standinControl(
      {{"command", "postBanner"},
       {"bannerType", 0},
       {"text", QStringLiteral(R"({title: "Login", nonce: "%1", instruction: "%2", timeout: 30})")
                    .arg(kNonce, kMessageBody)}});
  transactions::DisplayMessagePanel* message = nullptr;
  ASSERT_TRUE(runUntil([&] {
    message = dynamic_cast<transactions::DisplayMessagePanel*>(listener->currentPanel());
    return message != nullptr && message->isVisible();
  }));
  ASSERT_NE(message->qrCode(), nullptr);
  EXPECT_EQ(message->qrCode()->data(), kNonce);
  QTest::mouseClick(message->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(steps.backOnDashboard());

  // The connection goes and comes back: the offline view, then the same dashboard.
  standinControl({{"command", "postConnectionState"}, {"state", 6}});
  ASSERT_TRUE(runUntil([&] { return root_->networkHandler().showsOfflineView(); }));
  saveScreenshot(*root_, "journey_offline");
  standinControl({{"command", "postConnectionState"}, {"state", 0}});
  ASSERT_TRUE(runUntil([&] { return !root_->networkHandler().showsOfflineView(); }));
  EXPECT_EQ(navigator().routeNames(), QStringList{"DashboardRoute"});

  // An engine runtime error: its popup, whose OK restarts the engine; the login screen again.
  standinControl({{"command", "postRuntimeError"}, {"code", 500000031}});
  const auto failed = waitForPopup();
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(*failed, s.activationMessages_labelError());
  saveScreenshot(*root_, "journey_runtime_error");
  pressPopup(QStringLiteral("OK"));
  ASSERT_TRUE(waitForStack({"LoginRoute"}));
  logIn(kPin);
  ASSERT_TRUE(waitForStack({"DashboardRoute"}));

  // The PIN change from the dashboard's settings, then the logout.
  tap(page<account::DashboardPage>()->header()->trailingButton());
  ASSERT_TRUE(waitForStack({"DashboardRoute", "SettingsRoute"}));
  tap(page<account::SettingsPage>()->changePinEntry());
  ASSERT_TRUE(waitForStack({"DashboardRoute", "SettingsRoute", "ChangePinRoute"}));
  auto* change = page<account::ChangePinPage>();
  ASSERT_NE(change, nullptr);
  // A wrong current PIN first: refused, the fields emptied.
  typeInto(change->currentPinField(), kWrongPin);
  typeInto(change->newPinField(), kNewPin);
  typeInto(change->confirmPinField(), kNewPin);
  QTest::keyClick(change->confirmPinField()->field(), Qt::Key_Return);
  const auto wrongCurrent = waitForPopup();
  ASSERT_TRUE(wrongCurrent.has_value());
  EXPECT_EQ(*wrongCurrent, QStringLiteral("Falsche PIN"));
  closePopup();
  EXPECT_TRUE(change->currentPinField()->heldCharacters().isEmpty());
  clock_.advance(kit::TapLock::kLockTime);  // the change button's tap lock
  typeInto(change->currentPinField(), kPin);
  typeInto(change->newPinField(), kNewPin);
  typeInto(change->confirmPinField(), kNewPin);
  QTest::keyClick(change->confirmPinField()->field(), Qt::Key_Return);
  const auto changed = waitForPopup();
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(*changed, QStringLiteral("Erfolgreich"));
  closePopup();
  ASSERT_TRUE(waitForStack({"DashboardRoute", "SettingsRoute"}));
  tap(page<account::SettingsPage>()->logoutButton());
  ASSERT_TRUE(waitForStack({"LoginRoute"}));

  // The new PIN logs in; left alone for 600 s, the dashboard gives way to the login screen.
  logIn(kNewPin);
  ASSERT_TRUE(waitForStack({"DashboardRoute"}));
  ASSERT_TRUE(runUntil(
      [&] { return std::holds_alternative<shell::TimerActive>(root_->timeOutBloc().state()); }));
  clock_.advance(600s);
  ASSERT_TRUE(waitForStack({"LoginRoute"}));

  // The factory reset from the login screen's settings: nobody is left, the welcome returns.
  tap(page<account::LoginPage>()->header()->trailingButton());
  ASSERT_TRUE(waitForStack({"LoginRoute", "SettingsRoute"}));
  tap(page<account::SettingsPage>()->factoryResetEntry());
  ASSERT_TRUE(waitForStack({"LoginRoute", "SettingsRoute", "FactoryResetRoute"}));
  tap(page<account::FactoryResetPage>()->resetButton());
  ASSERT_TRUE(waitForStack({"WelcomeRoute"}));
  EXPECT_TRUE(standinControl({{"command", "engineState"}}).value("users").toArray().isEmpty());
  saveScreenshot(*root_, "journey_after_reset");

  // Nothing the customer typed or was sent is left behind.
  const QJsonObject engine = standinControl({{"command", "engineState"}});
  watch_->watchFolder(engine.value("storagePath").toString());
  for (const auto& [what, value] : std::initializer_list<std::pair<const char*, QString>>{
           {"e-banking PIN", kBankPin},
           {"card number", kCardNumber},
           {"card number as sent", QStringLiteral("12345678-9")},
           {"activation code", kActivationCode},
           {"PIN", kPin},
           {"wrong PIN", kWrongPin},
           {"new PIN", kNewPin},
           {"nonce", kNonce},
           {"display message", kMessageBody},
           {"transaction text", QString::fromUtf8(testing::kPaymentText)},
           {"transaction recipient", QStringLiteral("Muster AG")},
       }) {
    watch_->addSecret(QString::fromUtf8(what), value);
  }
  const QStringList leaks = watch_->leaks();
  EXPECT_TRUE(leaks.isEmpty()) << leaks.join('\n').toStdString() << "\n--- captured:\n"
                               << watch_->captured().toStdString();
}

}  // namespace
}  // namespace rododez::app
