// The panels driven as real widgets inside the root view, fed by the stand-in engine: both
// presentations, every panel kind, the count-downs on a manual clock, and a screenshot of each.

#include "fakes/accessibility_walk.h"
#include "bridge/domain/corvex_repo.h"
#include "fakes/engine_settle.h"
#include "fakes/standin_client.h"
#include "fakes/widget_lookup.h"
#include "l10n/generated/l10n.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/core/widgets/dialog_route.h"
#include "shell/features/home/state_management/app_init_bloc.h"
#include "shell/features/root/my_widget.h"
#include "shell/widgets/buttons/wla_primary_button.h"
#include "shell/widgets/texts/wla_text_view.h"
#include "transactions/tms/ui/qr_code_widget.h"
#include "transactions/tms/ui/transaction_countdown.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_panel_route.h"
#include "transactions/tms/ui/transaction_panels.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace rododez::transactions {
namespace {

using namespace std::chrono_literals;
using rododez::testing::standinControl;
using rododez::testing::widgetOf;

constexpr auto kOldFormat =
    R"({"transactionid":"T-77","introduction1_en":"Please check the payment","authorizationHeader_en":"Payment order",)"
    R"("authorizationData_en":[{"key":"Recipient","valueText":"Muster AG, Zürich"},)"
    R"({"key":"Execution date","valueText":"","valueDate":{"yetAnotherDate":"2024-03-05T14:07:09.000+01:00"}}],)"
    R"("dataSummary_en":[{"key":"Amount","valueAmount":{"currency":"CHF","value":"123456789","precision":2}},)"
    R"({"key":"IBAN","valueText":"CH93 0076 2011 6238 5295 7"}]})";

constexpr auto kNewFormat =
    R"({"data":{"metadata":{"version":2,"transactionId":"N-1"},)"
    R"("functionality":{"pageHeader":{"value":{"en":"Confirm login","de":"Login bestätigen"}}},"data":[)"
    R"({"type":"text","title":{"en":"Service"},"value":{"en":"E-Banking","fontColor":"#144B3C"}},)"
    R"({"type":"amount","title":{"en":"Amount"},"value":{"en":"1250.00","fontSize":18,"fontColor":"#B00020"},"prefix":{"en":"CHF"}},)"
    R"({"type":"text","title":{"en":"Location"},"value":{"en":"Bern","fontColor":"#12"}}]}})";

constexpr auto kPlain =
    R"(Login from a new device: \bChrome on Windows\b;\nIf this was not you, decline. <b>not bold</b> <script>x</script>)";

constexpr auto kDisplayMessage =
    R"({title: "Confirm your login", nonce: "NONCE-4711-ABCD", instruction: "Scan the code with the bank's app at 12:30", timeout: 20})";

void settle() { testing::settleWithEngine(); }
bool runUntil(const std::function<bool()>& done) { return testing::runUntilWithEngine(done); }
void click(QWidget* widget) { testing::clickAndSettle(widget); }

struct Presentation {
  const char* name;
  QString tmsType;
  bool sheet;
};

void PrintTo(const Presentation& p, std::ostream* out) { *out << p.name; }

class PanelsTest : public ::testing::TestWithParam<Presentation> {
 protected:
  void SetUp() override {
    auto created = QCoro::waitFor(bridge::CorvexApi::create(std::nullopt, std::nullopt));
    ASSERT_TRUE(created.has_value());
    api_ = std::move(*created);
    repo_ = std::make_shared<bridge::CorvexRepo>(*api_);
    standinControl({{"command", "setAccountEngine"}, {"enabled", true}});

    shell::MyWidget::Options options;
    options.router = std::make_shared<shell::AppRouter>();
    options.appInitBloc = std::make_shared<shell::AppInitBloc>(shell::AppInitBloc::Dependencies{});
    options.backend = QStringLiteral("vokas");
    options.pinLoginRegistered = [] { return false; };
    // The splash page's clock never moves: the engine is started by the tests themselves.
    options.clock = &splashClock_;
    options.timeOutClock = &clock_;
    options.api = api_.get();
    options.repo = repo_;
    options.transactionLayer = [this](QWidget* pages, shell::MyWidget& view) -> QWidget* {
      return listenerFor(pages, view);
    };
    root_ = std::make_unique<shell::MyWidget>(std::move(options));
    root_->navigator().setTransitionDuration(0);
    root_->resize(432, 750);
    root_->show();
    root_->navigator().replaceAll(
        {{"DashboardRoute", shell::placeholderPage("DashboardRoute"), false}},
        shell::Transition::None);
    listener_->setOpenForTransaction(true);
    settle();
  }

  void TearDown() override {
    root_.reset();
    settle();
    repo_.reset();
    api_.reset();
  }

  QWidget* listenerFor(QWidget* pages, shell::MyWidget& view) {
    const l10n::S& s = l10n::S::current();
    const auto svg = [](const char* path) {
      return shell::BundleExtension::getAssestFromBundle(QString::fromLatin1(path)).value_or(QString());
    };
    shell::MyWidget* rootView = &view;
    const auto toDashboard = [rootView] { rootView->navigateToDashboard(); };
    TransactionListener::Params params;
    params.api = api_.get();
    params.repo = repo_.get();
    params.tmsType = GetParam().tmsType;
    params.child = pages;
    params.parser = &parser_;
    params.clock = &clock_;
    params.screenContent = {s.transactionScreen_confirmPaymentLabel(), s.provideTransactionPin_accept(),
                            s.provideTransactionPin_decline(), s.transactionScreen_secondsRemainingLabel(),
                            svg("assets/main_screen/clock_icon.svg"), s.nonce_screen_close_button(),
                            s.activationMessages_labelError(), s.update_error_content()};
    params.successContent = {std::nullopt, s.transactionScreen_paymentSuccess(),
                             svg("assets/commons/success_icon.svg"),
                             s.confirmStatusView_doneButtonText(), toDashboard};
    params.failureContent = {std::nullopt, s.transactionScreen_paymentAborted(),
                             svg("assets/commons/decline_icon.svg"),
                             s.confirmStatusView_doneButtonText(), toDashboard};
    params.timeoutContent = {s.sessionTimeoutBottomSheet_title(), s.sessionTimeoutBottomSheet_timeoutMessage(),
                             svg("assets/transaction_screen/timeout_icon.svg"),
                             s.sessionTimeoutBottomSheet_buttonText(), toDashboard};
    params.tokenPanelContent = {
        s.transaction_screen_tms_success_title(), s.transaction_screen_tms_declined_title(),
        s.transaction_screen_tms_timeout_title(), s.transaction_screen_tms_connection_lost_title(),
        s.transaction_screen_tms_decline(), s.transaction_screen_tms_accept(),
        s.transaction_screen_tms_accept_content(), s.transaction_screen_tms_declined_content(),
        s.transaction_screen_tms_timeout_content(), s.transaction_screen_tms_connection_lost_content(),
        s.transaction_screen_tms_popup_ok(), s.transaction_screen_timer_seconds(),
        s.transaction_screen_timer_expiring_in()};
    params.navigateToDashboard = toDashboard;
    params.showPanel = [rootView](QWidget* panel, bool sheet) {
      return showTransactionPanel(rootView->navigator(), panel, sheet);
    };
    params.bringWindowToFront = [this] { ++fronts_; };
    listener_ = new TransactionListener(std::move(params));
    return listener_;
  }

  void screenshot(const char* name) {
    settle();
    QDir().mkpath(RODODEZ_SCREENS_DIR);
    root_->grab().save(QStringLiteral(RODODEZ_SCREENS_DIR "/tms_%1_%2.png")
                           .arg(QLatin1String(GetParam().name), QLatin1String(name)));
  }

  // Announces a transaction (2) or display message (0) and waits for its panel.
  template <typename Panel>
  Panel* push(int bannerType, const QString& text, int timeout = 60) {
    standinControl({{"command", "postBanner"}, {"bannerType", bannerType}, {"text", text}, {"timeout", timeout}});
    Panel* panel = nullptr;
    runUntil([&] {
      panel = dynamic_cast<Panel*>(listener_->currentPanel());
      return panel != nullptr && panel->isVisible();
    });
    return panel;
  }

  // The panel of a pushed transaction in this presentation.
  QWidget* pushTransaction(const QString& text, int timeout = 60) {
    if (GetParam().sheet) return push<TransactionDetailsPanel>(2, text, timeout);
    return push<TransactionTokenPanel>(2, text, timeout);
  }

  shell::WlaPrimaryButton* acceptOf(QWidget* panel) {
    if (auto* sheet = dynamic_cast<TransactionDetailsPanel*>(panel)) return sheet->acceptButton();
    return dynamic_cast<TransactionTokenPanel*>(panel)->acceptButton();
  }
  shell::WlaPrimaryButton* declineOf(QWidget* panel) {
    if (auto* sheet = dynamic_cast<TransactionDetailsPanel*>(panel)) return sheet->declineButton();
    return dynamic_cast<TransactionTokenPanel*>(panel)->declineButton();
  }

  // Waits for the result panel (500 ms after the engine's end) and gives its close button.
  shell::WlaPrimaryButton* resultButton() {
    settle();
    clock_.advance(500ms);
    shell::WlaPrimaryButton* button = nullptr;
    runUntil([&] {
      QWidget* panel = listener_->currentPanel();
      if (auto* page = dynamic_cast<TransactionStatusPage*>(panel)) button = page->button();
      if (auto* token = dynamic_cast<TransactionTokenPanel*>(panel); token && !token->popupTitle().isEmpty()) {
        button = token->okButton();
      }
      return button != nullptr && button->isVisible();
    });
    return button;
  }

  // Moves the clock on one second at a time, as the count-downs step.
  void advanceSeconds(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      clock_.advance(1s);
      settle();
    }
  }

  bool backOnDashboard() {
    return runUntil([&] { return root_->navigator().routeNames() == QStringList{"DashboardRoute"}; });
  }

  platform::ManualClock clock_;
  platform::ManualClock splashClock_;
  std::unique_ptr<bridge::CorvexApi> api_;
  std::shared_ptr<bridge::CorvexRepo> repo_;
  TransactionJsonParser parser_{[] { return QStringLiteral("en_US"); }};
  std::unique_ptr<shell::MyWidget> root_;
  TransactionListener* listener_ = nullptr;
  int fronts_ = 0;
};

TEST_P(PanelsTest, APaymentAcceptedShowsItsRowsThenTheSuccessAndReturnsToTheDashboard) {
  // A page above the dashboard (the settings) is closed by the transaction too.
  root_->navigator().push(shell::placeholderPage("SettingsRoute"), "SettingsRoute");
  QWidget* panel = pushTransaction(kOldFormat);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(fronts_, 1);
  EXPECT_EQ(root_->navigator().routeNames(), (QStringList{"DashboardRoute", ""}));
  EXPECT_EQ(listener_->bottomSheetPanels(), GetParam().sheet);
  EXPECT_EQ(qobject_cast<TransactionSheetRoute*>(root_->navigator().currentWidget()) != nullptr,
            GetParam().sheet);
  auto* body = widgetOf<TransactionBody>(panel);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->rowCount(), 4);
  QStringList values;
  for (auto* label : panel->findChildren<QWidget*>(QStringLiteral("rowValue"))) {
    values << dynamic_cast<shell::WlaTextView*>(label)->text();
  }
  EXPECT_EQ(values, (QStringList{"Muster AG, Zürich", "Di., 5 März 2024 13:07:09 GMT",
                                 "CHF 1234567.89", "CH93 0076 2011 6238 5295 7"}));
  screenshot("transaction_older");

  click(acceptOf(panel));
  EXPECT_EQ(standinControl({{"command", "engineState"}}).value("confirmations").toInt(), 1);
  shell::WlaPrimaryButton* done = resultButton();
  ASSERT_NE(done, nullptr);
  screenshot("approved");
  click(done);
  EXPECT_TRUE(backOnDashboard());
  EXPECT_TRUE(runUntil([&] { return listener_->tmsBloc().isOpen(); }));
}

TEST_P(PanelsTest, ANewerFormatPaymentDeclinedShowsEveryRowThenTheFailure) {
  QWidget* panel = pushTransaction(kNewFormat);
  ASSERT_NE(panel, nullptr);
  auto* body = widgetOf<TransactionBody>(panel);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->rowCount(), 3);
  EXPECT_FALSE(declineOf(panel)->isDisabled());
  screenshot("transaction_newer");
  click(declineOf(panel));
  shell::WlaPrimaryButton* done = resultButton();
  ASSERT_NE(done, nullptr);
  screenshot("declined");
  click(done);
  EXPECT_TRUE(backOnDashboard());
}

TEST_P(PanelsTest, APlainTextShowsOnlyItsOwnMarksAndExpiresAtTheEngine) {
  QWidget* panel = pushTransaction(kPlain, 30);
  ASSERT_NE(panel, nullptr);
  auto* label = panel->findChild<StyledTextLabel*>(QStringLiteral("plainText"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(),
            "Login from a new device: <b>Chrome on Windows</b><br>If this was not you, decline. "
            "&lt;b&gt;not bold&lt;/b&gt; &lt;script&gt;x&lt;/script&gt;");
  screenshot("transaction_plain");
  standinControl({{"command", "endTransaction"}});
  shell::WlaPrimaryButton* done = resultButton();
  ASSERT_NE(done, nullptr);
  screenshot("timeout");
  click(done);
  EXPECT_TRUE(backOnDashboard());
}

TEST_P(PanelsTest, ADisplayMessageShowsItsNonceAsAQrCodeAndItsCloseCompletesIt) {
  // Confirmation is closed while a transaction is shown; the message starts all the same.
  QWidget* transaction = pushTransaction("T", 30);
  ASSERT_NE(transaction, nullptr);
  auto* panel = push<DisplayMessagePanel>(0, kDisplayMessage);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->isReadable());
  EXPECT_EQ(panel->qrCode()->data(), "NONCE-4711-ABCD");
  EXPECT_EQ(panel->qrCode()->modules(), QRCodeWidget::encode("NONCE-4711-ABCD"));
  EXPECT_EQ(panel->qrCode()->accessibleName(), "qr code");
  // Only the message is on screen: the transaction's panel was closed.
  EXPECT_EQ(root_->navigator().depth(), 2);
  screenshot("display_message");
  EXPECT_FALSE(listener_->tmsBloc().isOpen());
  click(panel->closeButton());
  EXPECT_TRUE(backOnDashboard());
  EXPECT_TRUE(runUntil([&] { return listener_->tmsBloc().isOpen(); }));
}

TEST_P(PanelsTest, ADisplayMessageClosesItselfOneSecondAfterItsCountDownShowedZero) {
  auto* panel = push<DisplayMessagePanel>(0, R"({title: "T", nonce: "N", instruction: "I", timeout: 2})");
  ASSERT_NE(panel, nullptr);
  advanceSeconds(2);
  EXPECT_EQ(root_->navigator().depth(), 2);
  advanceSeconds(1);
  EXPECT_TRUE(backOnDashboard());
  EXPECT_TRUE(runUntil([&] { return listener_->tmsBloc().isOpen(); }));
}

TEST_P(PanelsTest, AnUnreadableDisplayMessageShowsAnErrorWhoseCloseReopensConfirmation) {
  auto* panel = push<DisplayMessagePanel>(0, "{title: 12:30}");
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->isReadable());
  screenshot("display_message_unreadable");
  // A transaction announced meanwhile waits ...
  standinControl({{"command", "postBanner"}, {"bannerType", 2}, {"text", "Later"}, {"timeout", 60}});
  settle();
  EXPECT_EQ(listener_->tmsBloc().pendingCount(), 1);
  // ... and starts once the error is closed.
  click(panel->closeButton());
  EXPECT_TRUE(runUntil([&] { return listener_->tmsBloc().transactionText() == QStringLiteral("Later"); }));
}

TEST_P(PanelsTest, AnsweringStopsTheCountDownSoTheEnginesResultIsShown) {
  QWidget* panel = pushTransaction("Pay", 5);
  ASSERT_NE(panel, nullptr);
  // Let the engine's end wait: its answer goes unanswered while the account engine is off.
  standinControl({{"command", "setAccountEngine"}, {"enabled", false}});
  click(acceptOf(panel));
  advanceSeconds(10);  // well past the count-down
  EXPECT_TRUE(listener_->tmsBloc().isInProgress());
  standinControl({{"command", "setAccountEngine"}, {"enabled", true}});
  standinControl({{"command", "endTransaction"}, {"status", 0}});
  shell::WlaPrimaryButton* done = resultButton();
  ASSERT_NE(done, nullptr);
  EXPECT_TRUE(std::holds_alternative<TransactionApproved>(listener_->tmsBloc().state()));
}

// Oversized texts from the engine: each gets its panel, which still answers, and what it shows is
// bounded (the window keeps its size, the screen its work).
TEST_P(PanelsTest, OversizedTextsGetAPanelThatStillAnswers) {
  QString rows;
  for (int i = 0; i < 10000; ++i) rows += QStringLiteral("{\"key\":\"Row %1\",\"valueText\":\"%2\"},").arg(i).arg(QString(60, QLatin1Char('x')));
  rows.chop(1);
  const QString hugeJson = QStringLiteral(R"({"transactionid":"BIG","authorizationHeader_en":"Payment",)"
                                          R"("authorizationData_en":[)") + rows +
                          QStringLiteral(R"(],"dataSummary_en":[]})");
  QString plain;
  while (plain.size() < 1024 * 1024) plain += QStringLiteral("Login from a new device, Chrome on Windows. ");
  struct Case {
    const char* name;
    QString text;
    int rows;        // rows shown: the first 200 and the mark of what was left out
    int plainChars;  // characters of plain text shown: the first 5000 and the mark
  };
  const Case cases[] = {
      {"a 1 MB plain text", plain, 0, 5001},
      {"a 1 MB text of 10 000 rows", hugeJson, 201, 0},
  };
  ASSERT_GE(hugeJson.size(), 900 * 1024);
  {
    TransactionJsonParser whole([] { return QStringLiteral("en_US"); });
    ASSERT_TRUE(whole.fetchAndParseJson(hugeJson));
    ASSERT_EQ(whole.rowCount(), 10000);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* panel = pushTransaction(c.text, 60);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(root_->size(), QSize(432, 750));
    auto* body = widgetOf<TransactionBody>(panel);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->rowCount(), c.rows);
    qsizetype shown = 0;
    if (auto* label = panel->findChild<StyledTextLabel*>(QStringLiteral("plainText"))) {
      for (const StyledRun& run : label->styledText()) shown += run.text.size();
      EXPECT_TRUE(label->styledText().back().text.endsWith(QChar(0x2026)));
    }
    EXPECT_EQ(shown, c.plainChars);
    click(acceptOf(panel));
    shell::WlaPrimaryButton* done = resultButton();
    ASSERT_NE(done, nullptr);
    click(done);
    ASSERT_TRUE(backOnDashboard());
    ASSERT_TRUE(runUntil([&] { return listener_->tmsBloc().isOpen(); }));
    clock_.advance(1s);  // past the panel buttons' tap lock
  }

  // A display message of 10 000 rows: shown with its code, closed with its button.
  QString lines;
  for (int i = 0; i < 10000; ++i) lines += QStringLiteral("Line %1\\n").arg(i);
  auto* message = push<DisplayMessagePanel>(
      0, QStringLiteral(R"({title: "Login", nonce: "N-10000", instruction: ")") + lines + QStringLiteral(R"(", timeout: 30})"));
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->isReadable());
  EXPECT_EQ(message->qrCode()->data(), "N-10000");
  EXPECT_EQ(root_->size(), QSize(432, 750));
  screenshot("display_message_10000_rows");
  click(message->closeButton());
  EXPECT_TRUE(backOnDashboard());
}

INSTANTIATE_TEST_SUITE_P(Presentations, PanelsTest,
                         ::testing::Values(Presentation{"sheet", "bottomsheet", true},
                                           Presentation{"sheet_capitals", "BottomSheet", true},
                                           Presentation{"dialog", "dialog", false}),
                         [](const auto& p) { return std::string(p.param.name); });

class DialogPanelTest : public PanelsTest {};

TEST_P(DialogPanelTest, TheCountDownEndsTheTransactionOneSecondAfterZero) {
  auto* panel = dynamic_cast<TransactionTokenPanel*>(pushTransaction("Pay", 30));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->countdownText(), "Expiring in 30 seconds");
  advanceSeconds(30);
  EXPECT_EQ(panel->countdownText(), "Expiring in 0 seconds");
  EXPECT_TRUE(panel->popupTitle().isEmpty());
  advanceSeconds(1);
  clock_.advance(500ms);
  // The result replaces the panel: a dialog with the time-out popup.
  TransactionTokenPanel* result = nullptr;
  EXPECT_TRUE(runUntil([&] {
    result = dynamic_cast<TransactionTokenPanel*>(listener_->currentPanel());
    return result != nullptr && result->popupTitle() == "Timeout";
  }));
  EXPECT_TRUE(std::holds_alternative<TransactionTimeout>(listener_->tmsBloc().state()));
  EXPECT_EQ(root_->navigator().depth(), 2);
}

TEST_P(DialogPanelTest, ALostConnectionShowsItsPopupInTheOpenPanel) {
  auto* panel = dynamic_cast<TransactionTokenPanel*>(pushTransaction("Pay", 60));
  ASSERT_NE(panel, nullptr);
  click(panel->acceptButton());
  EXPECT_TRUE(panel->acceptButton()->isDisabled());
  EXPECT_TRUE(panel->declineButton()->isDisabled());
  // The accepted transaction ended at once; start another and lose the connection there.
  click(resultButton());
  auto* second = dynamic_cast<TransactionTokenPanel*>(pushTransaction("Again", 60));
  ASSERT_NE(second, nullptr);
  standinControl({{"command", "endTransaction"}, {"status", 47}});
  settle();
  clock_.advance(500ms);
  EXPECT_TRUE(runUntil([&] { return second->popupTitle() == "Connection Lost"; }));
  screenshot("connection_lost");
  click(second->okButton());
  EXPECT_TRUE(backOnDashboard());
}

TEST_P(DialogPanelTest, ACountDownOfZeroEndsTheTransactionAtOnce) {
  standinControl({{"command", "postBanner"}, {"bannerType", 2}, {"text", "Pay"}, {"timeout", 0}});
  settle();
  clock_.advance(500ms);
  TransactionTokenPanel* result = nullptr;
  EXPECT_TRUE(runUntil([&] {
    result = dynamic_cast<TransactionTokenPanel*>(listener_->currentPanel());
    return result != nullptr && result->popupTitle() == "Timeout";
  }));
  EXPECT_FALSE(listener_->tmsBloc().isInProgress());
}

INSTANTIATE_TEST_SUITE_P(Dialog, DialogPanelTest,
                         ::testing::Values(Presentation{"dialog", "dialog", false}),
                         [](const auto& p) { return std::string(p.param.name); });

class SheetPanelTest : public PanelsTest {};

TEST_P(SheetPanelTest, AtZeroTheButtonsStayAndAcceptingStillAnswers) {
  auto* panel = dynamic_cast<TransactionDetailsPanel*>(pushTransaction("Pay", 2));
  ASSERT_NE(panel, nullptr);
  advanceSeconds(5);
  EXPECT_TRUE(panel->countdownLine()->text().startsWith("0  "));
  EXPECT_FALSE(panel->acceptButton()->isDisabled());
  click(panel->acceptButton());
  EXPECT_EQ(standinControl({{"command", "engineState"}}).value("confirmations").toInt(), 1);
  // A lost connection changes nothing in this presentation.
  EXPECT_TRUE(std::holds_alternative<TransactionResponseLoading>(listener_->tmsBloc().state()));
}

TEST_P(SheetPanelTest, ALostConnectionLeavesTheTransactionOpenWithActiveButtons) {
  auto* panel = dynamic_cast<TransactionDetailsPanel*>(pushTransaction("Pay", 60));
  ASSERT_NE(panel, nullptr);
  standinControl({{"command", "endTransaction"}, {"status", 47}});
  settle();
  clock_.advance(500ms);
  ASSERT_TRUE(runUntil([&] {
    return std::holds_alternative<TransactionConnectionLost>(listener_->tmsBloc().state());
  }));
  EXPECT_EQ(listener_->currentPanel(), panel);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_FALSE(panel->acceptButton()->isDisabled());
  EXPECT_TRUE(listener_->tmsBloc().isInProgress());
}

TEST_P(SheetPanelTest, ClosingAResultStartsTheCountedTransactionAndShowsIt) {
  auto* first = dynamic_cast<TransactionDetailsPanel*>(pushTransaction("First", 60));
  ASSERT_NE(first, nullptr);
  // A second transaction is announced while the first is shown: it waits in the count.
  standinControl({{"command", "postBanner"}, {"bannerType", 2}, {"text", "Second"}, {"timeout", 60}});
  settle();
  EXPECT_EQ(listener_->tmsBloc().pendingCount(), 1);
  click(first->acceptButton());
  shell::WlaPrimaryButton* done = resultButton();
  ASSERT_NE(done, nullptr);
  click(done);
  TransactionDetailsPanel* second = nullptr;
  ASSERT_TRUE(runUntil([&] {
    second = dynamic_cast<TransactionDetailsPanel*>(listener_->currentPanel());
    return second != nullptr && second->isVisible() &&
           listener_->tmsBloc().transactionText() == QStringLiteral("Second");
  }));
  EXPECT_EQ(listener_->tmsBloc().pendingCount(), 0);
  EXPECT_EQ(root_->navigator().depth(), 2);
}

// The panels through Qt's accessibility interface: Accept and Decline are buttons named after
// their texts, reached by Tab, and answer by keyboard.
TEST_P(PanelsTest, AcceptAndDeclineAreNamedButtonsThatAnswerByKeyboard) {
  QWidget* panel = pushTransaction(kOldFormat);
  ASSERT_NE(panel, nullptr);
  std::vector<rododez::testing::AccessibilityFinding> buttonFindings;
  for (const auto& finding : rododez::testing::accessibilityFindings(panel)) {
    if (finding.control.role == QAccessible::Button) buttonFindings.push_back(finding);
  }
  EXPECT_TRUE(buttonFindings.empty()) << rododez::testing::describe(buttonFindings).toStdString();
  auto* accept = acceptOf(panel);
  ASSERT_NE(accept, nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(accept)->text(QAccessible::Name), accept->params().label);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(declineOf(panel))->text(QAccessible::Name),
            declineOf(panel)->params().label);
  EXPECT_TRUE(accept->focusPolicy() & Qt::TabFocus);
  EXPECT_TRUE(declineOf(panel)->focusPolicy() & Qt::TabFocus);
  accept->setFocus(Qt::TabFocusReason);
  QTest::keyClick(accept, Qt::Key_Space);
  EXPECT_TRUE(runUntil([] {
    return standinControl({{"command", "engineState"}}).value("confirmations").toInt() == 1;
  }));
}

// Every page of the panels in this presentation walked through Qt's accessibility interface: the
// transaction in each text format, each result and the display message (readable or not) expose
// every control with a role, a name and a place in the Tab chain.
TEST_P(PanelsTest, EveryPageOfThePanelsNamesEachControl) {
  struct Case {
    const char* what;
    std::function<QWidget*()> open;  // the page to walk, or null when it failed to show
    std::function<void()> close;
  };
  const auto result = [this](const char* text, const std::function<void(QWidget*)>& answer) {
    return [this, text, answer]() -> QWidget* {
      QWidget* panel = pushTransaction(QString::fromUtf8(text));
      if (panel == nullptr) return nullptr;
      answer(panel);
      return resultButton() != nullptr ? listener_->currentPanel() : nullptr;
    };
  };
  const auto closeResult = [this] {
    click(resultButton());
    EXPECT_TRUE(backOnDashboard());
  };
  const auto decline = [this](QWidget* panel) { click(declineOf(panel)); };
  const std::vector<Case> cases = {
      {"older format", [this] { return pushTransaction(kOldFormat); }, [this, decline, closeResult] {
         decline(listener_->currentPanel());
         closeResult();
       }},
      {"newer format", [this] { return pushTransaction(kNewFormat); }, [this, decline, closeResult] {
         decline(listener_->currentPanel());
         closeResult();
       }},
      {"plain text", [this] { return pushTransaction(kPlain); }, [this, decline, closeResult] {
         decline(listener_->currentPanel());
         closeResult();
       }},
      {"accepted", result(kOldFormat, [this](QWidget* panel) { click(acceptOf(panel)); }), closeResult},
      {"declined", result(kOldFormat, decline), closeResult},
      {"expired", result(kPlain, [](QWidget*) { standinControl({{"command", "endTransaction"}}); }), closeResult},
      {"display message", [this] { return static_cast<QWidget*>(push<DisplayMessagePanel>(0, kDisplayMessage)); },
       [this] {
         click(dynamic_cast<DisplayMessagePanel*>(listener_->currentPanel())->closeButton());
         EXPECT_TRUE(backOnDashboard());
       }},
      {"unreadable display message",
       [this] { return static_cast<QWidget*>(push<DisplayMessagePanel>(0, "{title: 12:30}")); },
       [this] {
         click(dynamic_cast<DisplayMessagePanel*>(listener_->currentPanel())->closeButton());
         EXPECT_TRUE(backOnDashboard());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget* page = c.open();
    ASSERT_NE(page, nullptr);
    settle();
    const auto findings = rododez::testing::accessibilityFindings(root_.get());
    EXPECT_TRUE(findings.empty()) << rododez::testing::describe(findings).toStdString();
    EXPECT_FALSE(rododez::testing::interactiveControls(page).empty()) << "a page a customer can leave";
    c.close();
  }
}

// Keyboard alone: Tab reaches Accept, Enter answers, and Tab and Enter close the result.
TEST_P(PanelsTest, ATransactionIsAcceptedAndItsResultClosedByKeyboardAlone) {
  QWidget* panel = pushTransaction(kOldFormat);
  ASSERT_NE(panel, nullptr);
  const auto tabTo = [this](QWidget* target) {
    for (int i = 0; i < 12 && QApplication::focusWidget() != target; ++i) {
      QWidget* focused = QApplication::focusWidget();
      QTest::keyClick(focused != nullptr ? focused : static_cast<QWidget*>(root_.get()), Qt::Key_Tab);
      settle();
    }
    return QApplication::focusWidget() == target;
  };
  ASSERT_TRUE(tabTo(acceptOf(panel)));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  EXPECT_TRUE(runUntil([] {
    return standinControl({{"command", "engineState"}}).value("confirmations").toInt() == 1;
  }));
  shell::WlaPrimaryButton* done = resultButton();
  ASSERT_NE(done, nullptr);
  ASSERT_TRUE(tabTo(done));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(backOnDashboard());
}

INSTANTIATE_TEST_SUITE_P(Sheet, SheetPanelTest,
                         ::testing::Values(Presentation{"sheet", "bottomsheet", true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TransactionCountdownTest, CountsDownByTheSecondAndFinishesOneSecondAfterZero) {
  struct Case {
    int seconds;
    std::vector<int> ticksBeforeFinish;  // the seconds shown, in order
    int finishAfter;                     // seconds after the start; 0: at once
  } cases[] = {{3, {3, 2, 1, 0}, 4}, {1, {1, 0}, 2}, {0, {0}, 0}, {-5, {0}, 0}};
  for (const Case& c : cases) {
    platform::ManualClock clock;
    std::vector<int> ticks;
    int finished = 0;
    TransactionCountdown countdown({.seconds = c.seconds,
                                    .onTick = [&](int s) { ticks.push_back(s); },
                                    .onFinished = [&] { ++finished; },
                                    .clock = &clock});
    countdown.start();
    for (int second = 0; second < c.finishAfter; ++second) {
      EXPECT_EQ(finished, 0) << c.seconds << " at " << second;
      clock.advance(1s);
    }
    EXPECT_EQ(finished, 1) << c.seconds;
    EXPECT_EQ(ticks, c.ticksBeforeFinish) << c.seconds;
    clock.advance(10s);
    EXPECT_EQ(finished, 1);
  }

  // Stopped, it never finishes.
  platform::ManualClock clock;
  int finished = 0;
  TransactionCountdown countdown({.seconds = 2, .onTick = {}, .onFinished = [&] { ++finished; }, .clock = &clock});
  countdown.start();
  clock.advance(1s);
  countdown.stop();
  for (int i = 0; i < 5; ++i) clock.advance(1s);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(countdown.currentSeconds(), 1);
}

TEST(QRCodeWidgetTest, EncodesTheNonceWithLowErrorCorrectionInsideAQuietMargin) {
  // 15 bytes fit version 1 only at error correction L (M holds 14).
  int version = 0;
  const auto modules = QRCodeWidget::encode(QStringLiteral("NONCE-4711-ABCD"), &version);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(modules.size(), 21u);
  // A longer text takes a larger symbol; every row is square.
  const auto larger = QRCodeWidget::encode(QString(40, QLatin1Char('n')), &version);
  EXPECT_GT(version, 1);
  for (const auto& row : larger) EXPECT_EQ(row.size(), larger.size());

  QRCodeWidget widget(QStringLiteral("NONCE-4711-ABCD"), 140);
  const QImage image = widget.grab().toImage();
  ASSERT_FALSE(image.isNull());
  int darkInside = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const bool inMargin = x < QRCodeWidget::kMargin || y < QRCodeWidget::kMargin ||
                            x >= image.width() - QRCodeWidget::kMargin ||
                            y >= image.height() - QRCodeWidget::kMargin;
      const QColor pixel = image.pixelColor(x, y);
      const bool dark = pixel.alpha() > 0 && pixel.lightness() < 64;
      if (inMargin) {
        ASSERT_FALSE(dark) << x << "," << y;
      } else if (dark) {
        ++darkInside;
      }
    }
  }
  EXPECT_GT(darkInside, 0);
  // The finder pattern's corner module is dark, right inside the margin.
  EXPECT_LT(image.pixelColor(QRCodeWidget::kMargin + 1, QRCodeWidget::kMargin + 1).lightness(), 64);
  EXPECT_EQ(widget.accessibleName(), "qr code");
}

}  // namespace
}  // namespace rododez::transactions
