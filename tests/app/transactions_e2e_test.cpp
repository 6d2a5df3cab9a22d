// The program started in-process, offscreen, on the sample archive of the "vokas" variant (bottom
// sheet presentation) and the stand-in engine: a user logs in and reaches the dashboard, which
// opens transaction confirmation; pushed payments are accepted, declined and left to expire, and a
// display message shows its nonce as a QR code.

#include "account/features/dashboard/ui/dashboard_page.h"
#include "account/features/login/ui/login_page.h"
#include "app/application.h"
#include "app/transaction_steps.h"
#include "fakes/event_loop.h"
#include "fakes/kit_enabled.h"
#include "fakes/program_start.h"
#include "fakes/standin_client.h"
#include "fakes/standin_commands.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "shell/core/services/app_size_service.h"
#include "transactions/tms/ui/qr_code_widget.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_panel_route.h"
#include "transactions/tms/ui/transaction_panels.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <QCoroTask>

#include <chrono>

namespace rododez::app {
namespace {

using namespace std::chrono_literals;
using rododez::testing::await;
using rododez::testing::runUntil;
using rododez::testing::standinControl;

using rododez::testing::saveScreenshot;

void click(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  rododez::testing::settle();
}

constexpr auto kPayment = rododez::testing::kPaymentText;

TEST(TransactionsEndToEnd, LoginDashboardAndPushedTransactions) {
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  auto& registry = framework::ServiceRegistry::instance();
  platform::ManualClock clock;
  std::unique_ptr<shell::MyWidget> root(rododez::testing::startProgram(data, &clock));
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(rododez::testing::openProgram(*root, clock, QStringLiteral("WelcomeRoute")));

  // Enrol a user; after a restart the login screen lists them.
  standinControl({{"command", "setActivationCode"}, {"code", "ACT-9"}});
  auto repo = registry.get<bridge::SdkHandlerRepo>();
  ASSERT_TRUE(
      await(repo->activateWithPinFlow("ACT-9", true, "135790", "skelmar", "alice")).has_value());
  root->appInitBloc().add(shell::RestartAppSdk{});
  // The engine's own login prompt may show the login screen again before the restart's answer
  // does: wait for both, then log in on the page that stays.
  ASSERT_TRUE(runUntil([&] {
    return root->navigator().currentName() == "LoginRoute" &&
           std::holds_alternative<shell::LoginRequired>(root->appInitBloc().state());
  }));
  const auto logIn = [&] {
    rododez::testing::settle();
    QPointer<account::LoginPage> login =
        dynamic_cast<account::LoginPage*>(root->navigator().currentWidget());
    ASSERT_FALSE(login.isNull());
    login->pinField()->field()->setFocus();
    QTest::keyClicks(login->pinField()->field(), QStringLiteral("135790"));
    rododez::testing::settle();
    ASSERT_FALSE(login.isNull());
    click(login->loginButton());
    ASSERT_TRUE(runUntil([&] { return root->navigator().currentName() == "DashboardRoute"; }));
  };
  logIn();
  if (HasFatalFailure()) return;
  auto* dashboard = dynamic_cast<account::DashboardPage*>(root->navigator().currentWidget());
  ASSERT_NE(dashboard, nullptr);
  auto* listener = root->findChild<transactions::TransactionListener*>();
  ASSERT_NE(listener, nullptr);
  EXPECT_TRUE(listener->bottomSheetPanels());  // the variant's "bottomsheet"
  ASSERT_TRUE(rododez::testing::runUntilAdvancing(clock, 10ms,
                                                  [&] { return listener->tmsBloc().isOpen(); }));
  saveScreenshot(*root, "e2e_dashboard");

  rododez::testing::TransactionSteps steps(*root, *listener, clock);
  const auto push = [&](const QString& text, int timeout) { return steps.push(text, timeout); };
  const auto resultPage = [&] { return steps.resultPage(); };
  const auto backOnDashboard = [&] { return steps.backOnDashboard(); };

  // Accepted. The request brings a minimised window back to the front.
  root->showMinimized();
  rododez::testing::settle();
  auto* payment = push(kPayment, 60);
  ASSERT_NE(payment, nullptr);
  EXPECT_FALSE(root->isMinimized());
  EXPECT_TRUE(root->isVisible());
  EXPECT_NE(qobject_cast<transactions::TransactionSheetRoute*>(root->navigator().currentWidget()),
            nullptr);
  saveScreenshot(*root, "e2e_payment");
  click(payment->acceptButton());
  auto* approved = resultPage();
  ASSERT_NE(approved, nullptr);
  EXPECT_TRUE(
      std::holds_alternative<transactions::TransactionApproved>(listener->tmsBloc().state()));
  saveScreenshot(*root, "e2e_payment_approved");
  click(approved->button());
  ASSERT_TRUE(backOnDashboard());
  // The idle timer runs again after the transaction's end.
  EXPECT_TRUE(std::holds_alternative<shell::TimerActive>(root->timeOutBloc().state()));

  // Declined.
  clock.advance(1s);  // past the buttons' tap lock
  payment = push(kPayment, 60);
  ASSERT_NE(payment, nullptr);
  click(payment->declineButton());
  auto* declined = resultPage();
  ASSERT_NE(declined, nullptr);
  EXPECT_TRUE(std::holds_alternative<transactions::TransactionFailed>(listener->tmsBloc().state()));
  click(declined->button());
  ASSERT_TRUE(backOnDashboard());

  // Left to expire: the count-down reaches 0, the buttons stay, and the engine's time-out ends it.
  clock.advance(1s);
  payment = push(kPayment, 3);
  ASSERT_NE(payment, nullptr);
  for (int i = 0; i < 3; ++i) {
    clock.advance(1s);
    rododez::testing::settle();
  }
  EXPECT_TRUE(payment->countdownLine()->text().startsWith("0  "));
  // Nobody answers: once its time has run out on the engine's clock, the engine ends it itself.
  EXPECT_TRUE(standinControl({{"command", "advanceClock"}, {"seconds", 5}}).value("ok").toBool());
  auto* expired = resultPage();
  ASSERT_NE(expired, nullptr);
  EXPECT_TRUE(
      std::holds_alternative<transactions::TransactionTimeout>(listener->tmsBloc().state()));
  saveScreenshot(*root, "e2e_payment_expired");
  click(expired->button());
  ASSERT_TRUE(backOnDashboard());

  // Accepted, and the engine's replies are held: the sheet waits for the bank, past its count-down,
  // until the grace after the answer has passed; then it says the connection was lost (the bank
  // may have taken the answer, so never "timed out"), and the session times out again when left
  // alone. The first payment's success that comes late is not the next one's result: nothing else
  // can have it, so it is shown as the first one's once the next one, answerable meanwhile, is
  // answered; the next one's own result follows it.
  clock.advance(1s);
  payment = push(kPayment, 3);
  ASSERT_NE(payment, nullptr);
  EXPECT_TRUE(runUntil(
      [&] { return std::holds_alternative<shell::TimerInactive>(root->timeOutBloc().state()); }));
  standinControl({{"command", "scriptReply"}, {"requestId", 16}, {"hostile", "late"}});
  click(payment->acceptButton());
  for (int i = 0; i < transactions::TmsBloc::kAnswerGrace.count() - 1; ++i) {
    clock.advance(1s);
    rododez::testing::settle();
  }
  EXPECT_EQ(listener->currentPanel(), payment);
  clock.advance(1s);
  auto* unanswered = resultPage();
  ASSERT_NE(unanswered, nullptr);
  EXPECT_TRUE(
      std::holds_alternative<transactions::TransactionConnectionLost>(listener->tmsBloc().state()));
  EXPECT_TRUE(std::holds_alternative<shell::TimerActive>(root->timeOutBloc().state()));
  click(unanswered->button());
  ASSERT_TRUE(backOnDashboard());
  clock.advance(1s);
  payment = push(QStringLiteral("Next payment"), 60);
  ASSERT_NE(payment, nullptr);
  standinControl({{"command", "releaseHeld"}});  // the first one's answer result and success
  // Everything the stand-in held answered and delivered before the clock passes the result delay.
  ASSERT_TRUE(runUntil([] {
    return standinControl({{"command", "engineState"}}).value("heldReplies").toInt() == 0;
  }));
  for (int i = 0; i < 3; ++i) {
    standinControl({{"command", "engineState"}});
    rododez::testing::settle();
  }
  clock.advance(1s);
  rododez::testing::settle();
  EXPECT_EQ(listener->currentPanel(), payment);
  EXPECT_TRUE(
      std::holds_alternative<transactions::TransactionReceived>(listener->tmsBloc().state()));
  EXPECT_TRUE(rododez::testing::kitEnabled(payment->acceptButton()));
  click(payment->declineButton());
  auto* late = resultPage();
  ASSERT_NE(late, nullptr);
  EXPECT_TRUE(
      std::holds_alternative<transactions::TransactionApproved>(listener->tmsBloc().state()));
  click(late->button());
  auto* own = resultPage();
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(std::holds_alternative<transactions::TransactionFailed>(listener->tmsBloc().state()));
  click(own->button());
  ASSERT_TRUE(backOnDashboard());
  standinControl({{"command", "clearScripts"}});

  // A display message: its nonce as a QR code.
  standinControl(
      {{"command", "postBanner"},
       {"bannerType", 0},
       {"text",
        R"({title: "Login", nonce: "e2e-nonce-42", instruction: "Scan it", timeout: 30})"}});
  transactions::DisplayMessagePanel* message = nullptr;
  ASSERT_TRUE(runUntil([&] {
    message = dynamic_cast<transactions::DisplayMessagePanel*>(listener->currentPanel());
    return message != nullptr && message->isVisible();
  }));
  ASSERT_NE(message->qrCode(), nullptr);
  EXPECT_EQ(message->qrCode()->data(), "e2e-nonce-42");
  EXPECT_EQ(message->qrCode()->modules(), transactions::QRCodeWidget::encode("e2e-nonce-42"));
  saveScreenshot(*root, "e2e_display_message");
  click(message->closeButton());
  ASSERT_TRUE(backOnDashboard());
  EXPECT_EQ(standinControl({{"command", "engineState"}}).value("confirmations").toInt(), 4);

  // A payment a display message replaced comes back once the message is closed, and is approved.
  clock.advance(1s);
  payment = push(kPayment, 60);
  ASSERT_NE(payment, nullptr);
  standinControl(
      {{"command", "postBanner"},
       {"bannerType", 0},
       {"text", R"({title: "Login", nonce: "n-2", instruction: "Scan it", timeout: 30})"}});
  ASSERT_TRUE(runUntil([&] {
    message = dynamic_cast<transactions::DisplayMessagePanel*>(listener->currentPanel());
    return message != nullptr && message->isVisible();
  }));
  click(message->closeButton());
  ASSERT_TRUE(runUntil([&] {
    payment = dynamic_cast<transactions::TransactionDetailsPanel*>(listener->currentPanel());
    return payment != nullptr && payment->isVisible();
  }));
  click(payment->acceptButton());
  approved = resultPage();
  ASSERT_NE(approved, nullptr);
  EXPECT_TRUE(
      std::holds_alternative<transactions::TransactionApproved>(listener->tmsBloc().state()));
  click(approved->button());
  ASSERT_TRUE(backOnDashboard());

  // A payment that gives the customer longer than the idle time-out: nobody is logged out while
  // it waits for them.
  clock.advance(1s);
  payment = push(kPayment, 900);
  ASSERT_NE(payment, nullptr);
  clock.advance(700s);
  rododez::testing::settle();
  EXPECT_EQ(listener->currentPanel(), payment);
  EXPECT_EQ(root->navigator().routeNames().first(), "DashboardRoute");
  EXPECT_TRUE(std::holds_alternative<shell::TimerInactive>(root->timeOutBloc().state()));
  click(payment->declineButton());
  declined = resultPage();
  ASSERT_NE(declined, nullptr);
  click(declined->button());
  ASSERT_TRUE(backOnDashboard());
  EXPECT_TRUE(std::holds_alternative<shell::TimerActive>(root->timeOutBloc().state()));

  // Logged out with a payment announced: on the login screen nothing is started or confirmed, also
  // when a display message shown there is closed; the next login shows the payment.
  root->appInitBloc().add(shell::RestartAppSdk{});
  ASSERT_TRUE(runUntil([&] {
    return root->navigator().currentName() == "LoginRoute" &&
           std::holds_alternative<shell::LoginRequired>(root->appInitBloc().state());
  }));
  standinControl({{"command", "clearRecords"}});
  standinControl(
      {{"command", "postBanner"}, {"bannerType", 2}, {"text", "Later"}, {"timeout", 600}});
  standinControl(
      {{"command", "postBanner"},
       {"bannerType", 0},
       {"text", R"({title: "Login", nonce: "n-3", instruction: "Scan it", timeout: 30})"}});
  ASSERT_TRUE(runUntil([&] {
    message = dynamic_cast<transactions::DisplayMessagePanel*>(listener->currentPanel());
    return message != nullptr && message->isVisible();
  }));
  click(message->closeButton());
  clock.advance(1s);
  rododez::testing::settle();
  EXPECT_FALSE(rododez::testing::requested(14));
  EXPECT_FALSE(rododez::testing::requested(16));
  EXPECT_TRUE(listener->currentPanel() == nullptr || !listener->currentPanel()->isVisible());
  EXPECT_EQ(root->navigator().currentName(), "LoginRoute");
  logIn();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(rododez::testing::runUntilAdvancing(clock, 10ms, [&] {
    auto* later = dynamic_cast<transactions::TransactionDetailsPanel*>(listener->currentPanel());
    return later != nullptr && later->isVisible() &&
           listener->tmsBloc().transactionText() == QStringLiteral("Later");
  }));

  // Accepted, and the engine restarts before its end: the restart leads to the login screen, and
  // nothing of the payment is drawn over it, not even once the wait for the bank would be over.
  auto* later = dynamic_cast<transactions::TransactionDetailsPanel*>(listener->currentPanel());
  ASSERT_NE(later, nullptr);
  standinControl({{"command", "scriptReply"}, {"requestId", 16}, {"hostile", "restart"}});
  clock.advance(1s);  // past the buttons' tap lock
  click(later->acceptButton());
  ASSERT_TRUE(runUntil([&] { return root->navigator().currentName() == "LoginRoute"; }));
  clock.advance(transactions::TmsBloc::kAnswerGrace);
  rododez::testing::settle();
  EXPECT_EQ(root->navigator().routeNames(), QStringList{"LoginRoute"});
  EXPECT_EQ(listener->currentPanel(), nullptr);
}

}  // namespace
}  // namespace rododez::app
