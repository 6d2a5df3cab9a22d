// The panels driven as real widgets inside the root view, fed by the stand-in engine: both
// presentations, every panel kind, the count-downs on a manual clock, and a screenshot of each.

#include "transactions/tms/ui/transaction_panels.h"
#include "bridge/domain/corvex_repo.h"
#include "fakes/accessibility_walk.h"
#include "fakes/engine_settle.h"
#include "fakes/focus_ring.h"
#include "fakes/kit_enabled.h"
#include "fakes/standin_client.h"
#include "fakes/standin_commands.h"
#include "fakes/widget_lookup.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/texts/wla_text_view.h"
#include "kit/utils/tap_lock.h"
#include "l10n/generated/l10n.h"
#include "next_start.h"
#include "panel_fixture.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/core/widgets/dialog_route.h"
#include "shell/features/home/state_management/app_init_bloc.h"
#include "shell/features/root/my_widget.h"
#include "transactions/tms/data/transaction_json_parser.h"
#include "transactions/tms/data/transaction_panel_model.h"
#include "transactions/tms/ui/qr_code_widget.h"
#include "transactions/tms/ui/transaction_body.h"
#include "transactions/tms/ui/transaction_countdown.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_panel_route.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QJsonDocument>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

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
// For what a timer of the manual clock brings once the engine's reply has come (the result delay).
bool runUntil(platform::ManualClock& clock, const std::function<bool()>& done) {
  return testing::runUntilWithEngine(clock, 100ms, done);
}
void click(QWidget* widget) { testing::clickAndSettle(widget); }

struct Presentation {
  const char* name;
  QString tmsType;
  bool sheet;
};

void PrintTo(const Presentation& p, std::ostream* out) { *out << p.name; }

class PanelsTest : public PanelFixture<::testing::TestWithParam<Presentation>> {
 protected:
  void SetUp() override {
    startPanels(GetParam().tmsType, [this](TransactionListener::Params& params) {
      params.bringWindowToFront = [this] { ++fronts_; };
      params.resumeIdleTimeOut = [this] { ++idleResumes_; };
      params.textLimits = textLimits();
    });
  }

  void TearDown() override { stopPanels(); }

  // How much of a text the panels take on; a smaller fixture shows what lies beyond.
  virtual PanelTextLimits textLimits() const { return {}; }

  void screenshot(const char* name) {
    settle();
    QDir().mkpath(RODODEZ_SCREENS_DIR);
    root_->grab().save(QStringLiteral(RODODEZ_SCREENS_DIR "/tms_%1_%2.png")
                           .arg(QLatin1String(GetParam().name), QLatin1String(name)));
  }

  // Announces a transaction (2) or display message (0) and waits for its panel.
  template <typename Panel>
  Panel* push(int bannerType, const QString& text, int timeout = 60) {
    standinControl({{"command", "postBanner"},
                    {"bannerType", bannerType},
                    {"text", text},
                    {"timeout", timeout}});
    Panel* panel = nullptr;
    const platform::Clock::TimePoint pushedAt = clock_.now();
    runUntil([&] {
      panel = dynamic_cast<Panel*>(listener_->currentPanel());
      if (panel != nullptr && panel->isVisible()) return true;
      rododez::testing::moveToNextStart(clock_, listener_->tmsBloc(), pushedAt);
      return false;
    });
    return panel;
  }

  // The panel of a pushed transaction in this presentation.
  QWidget* pushTransaction(const QString& text, int timeout = 60) {
    if (GetParam().sheet) return push<TransactionDetailsPanel>(2, text, timeout);
    return push<TransactionTokenPanel>(2, text, timeout);
  }

  kit::WlaPrimaryButton* acceptOf(QWidget* panel) {
    if (auto* sheet = dynamic_cast<TransactionDetailsPanel*>(panel)) return sheet->acceptButton();
    auto* token = dynamic_cast<TransactionTokenPanel*>(panel);
    return token != nullptr ? token->acceptButton() : nullptr;
  }
  kit::WlaPrimaryButton* declineOf(QWidget* panel) {
    if (auto* sheet = dynamic_cast<TransactionDetailsPanel*>(panel)) return sheet->declineButton();
    return dynamic_cast<TransactionTokenPanel*>(panel)->declineButton();
  }

  // The count-down a transaction's panel shows, as the customer reads it.
  static QString countdownOf(QWidget* panel) {
    if (auto* sheet = dynamic_cast<TransactionDetailsPanel*>(panel)) {
      return sheet->countdownLine()->text();
    }
    auto* token = dynamic_cast<TransactionTokenPanel*>(panel);
    return token != nullptr ? token->countdownText() : QString();
  }

  // Waits for the result panel (500 ms after the engine's end) and gives its close button.
  kit::WlaPrimaryButton* resultButton() {
    kit::WlaPrimaryButton* button = nullptr;
    runUntil(clock_, [&] {
      QWidget* panel = listener_->currentPanel();
      if (auto* page = dynamic_cast<TransactionStatusPage*>(panel)) button = page->button();
      if (auto* token = dynamic_cast<TransactionTokenPanel*>(panel);
          token && !token->popupTitle().isEmpty()) {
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

  QString resultTitle();

  bool backOnDashboard() {
    return runUntil(
        [&] { return root_->navigator().routeNames() == QStringList{"DashboardRoute"}; });
  }

  int fronts_ = 0;
  int idleResumes_ = 0;
};

// The texts of a view's paragraphs, and the marked runs as "text[start,length]".
QStringList markedRuns(const QList<Paragraph>& paragraphs) {
  QStringList runs;
  for (const Paragraph& paragraph : paragraphs) {
    for (const auto& [start, length] : paragraph.marked) {
      runs << QStringLiteral("%1[%2,%3]").arg(paragraph.text).arg(start).arg(length);
    }
  }
  return runs;
}

QStringList textsOf(const QList<Paragraph>& paragraphs) {
  QStringList texts;
  for (const Paragraph& paragraph : paragraphs) {
    if (!paragraph.widget) texts << paragraph.text;
  }
  return texts;
}

TEST_P(PanelsTest, APaymentAcceptedShowsItsRowsThenTheSuccessAndReturnsToTheDashboard) {
  // A page above the dashboard (the settings) is closed by the transaction too.
  root_->navigator().push(framework::placeholderPage("SettingsRoute"), "SettingsRoute");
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
  for (const auto& row : body->shownRows()) values << row.second;
  EXPECT_EQ(values, (QStringList{"Muster AG, Zürich", "Di., 5 März 2024 13:07:09 GMT",
                                 "CHF 1234567.89", "CH93 0076 2011 6238 5295 7"}));
  screenshot("transaction_older");

  click(acceptOf(panel));
  EXPECT_EQ(standinControl({{"command", "engineState"}}).value("confirmations").toInt(), 1);
  kit::WlaPrimaryButton* done = resultButton();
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
  kit::WlaPrimaryButton* done = resultButton();
  ASSERT_NE(done, nullptr);
  screenshot("declined");
  click(done);
  EXPECT_TRUE(backOnDashboard());
}

TEST_P(PanelsTest, APlainTextShowsOnlyItsOwnMarksAndExpiresAtTheEngine) {
  QWidget* panel = pushTransaction(kPlain, 30);
  ASSERT_NE(panel, nullptr);
  auto* body = widgetOf<TransactionBody>(panel);
  ASSERT_NE(body, nullptr);
  // Each line is a paragraph of its own; the bank's tags are text, only its own marks apply.
  EXPECT_EQ(textsOf(body->view()->paragraphs()),
            (QStringList{"Login from a new device: Chrome on Windows",
                         "If this was not you, decline. <b>not bold</b> <script>x</script>"}));
  EXPECT_EQ(markedRuns(body->view()->paragraphs()),
            QStringList{"Login from a new device: Chrome on Windows[25,17]"});
  screenshot("transaction_plain");
  advanceSeconds(30);  // the engine's time-out comes when the count-down is over
  standinControl({{"command", "endTransaction"}});
  kit::WlaPrimaryButton* done = resultButton();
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
  // Closing the message brings back the transaction, still open at the engine.
  click(panel->closeButton());
  EXPECT_TRUE(runUntil([&] {
    QWidget* shown = listener_->currentPanel();
    return acceptOf(shown) != nullptr && shown->isVisible();
  }));
  EXPECT_FALSE(listener_->tmsBloc().isOpen());
}

TEST_P(PanelsTest, ADisplayMessageClosesItselfOneSecondAfterItsCountDownShowedZero) {
  auto* panel =
      push<DisplayMessagePanel>(0, R"({title: "T", nonce: "N", instruction: "I", timeout: 2})");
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
  standinControl(
      {{"command", "postBanner"}, {"bannerType", 2}, {"text", "Later"}, {"timeout", 60}});
  settle();
  EXPECT_EQ(listener_->tmsBloc().pendingCount(), 1);
  // ... and starts once the error is closed.
  click(panel->closeButton());
  EXPECT_TRUE(
      runUntil([&] { return listener_->tmsBloc().transactionText() == QStringLiteral("Later"); }));
}

TEST_P(PanelsTest, AnsweringStopsTheCountDownSoTheEnginesResultIsShown) {
  QWidget* panel = pushTransaction("Pay", 5);
  ASSERT_NE(panel, nullptr);
  // Let the engine's end wait: its answer goes unanswered while the account engine is off.
  standinControl({{"command", "setAccountEngine"}, {"enabled", false}});
  click(acceptOf(panel));
  advanceSeconds(3);  // within the transaction's time, so the panel still waits
  EXPECT_TRUE(listener_->tmsBloc().isInProgress());
  EXPECT_FALSE(std::holds_alternative<TransactionTimeout>(listener_->tmsBloc().state()));
  standinControl({{"command", "setAccountEngine"}, {"enabled", true}});
  standinControl({{"command", "endTransaction"}, {"status", 0}});
  const QString success = l10n::S::current().transaction_screen_tms_success_title();
  EXPECT_TRUE(runUntil(clock_, [&] {
    QWidget* shown = listener_->currentPanel();
    auto* token = dynamic_cast<TransactionTokenPanel*>(shown);
    return dynamic_cast<TransactionStatusPage*>(shown) != nullptr ||
           (token != nullptr && token->popupTitle() == success);
  }));
  EXPECT_TRUE(std::holds_alternative<TransactionApproved>(listener_->tmsBloc().state()));
}

// While the bank decides, the panel's count-down stands where the answer left it: it never goes
// on to 0 ("expiring in 0 seconds") under the waiting indicator, past the transaction's time.
TEST_P(PanelsTest, AnAnsweredPanelsCountDownStandsStillWhileTheBankDecides) {
  QWidget* panel = pushTransaction("Pay", 5);
  ASSERT_NE(panel, nullptr);
  standinControl({{"command", "setAccountEngine"}, {"enabled", false}});
  advanceSeconds(1);
  const QString atAnswer = countdownOf(panel);
  ASSERT_TRUE(atAnswer.contains(QLatin1Char('4'))) << atAnswer.toStdString();
  click(acceptOf(panel));
  for (int second = 1; second <= 8; ++second) {
    advanceSeconds(1);
    ASSERT_EQ(listener_->currentPanel(), panel);
    EXPECT_EQ(countdownOf(panel).toStdString(), atAnswer.toStdString())
        << second << " s after the answer";
  }
  standinControl({{"command", "setAccountEngine"}, {"enabled", true}});
}

// A megabyte of text from the engine, as one paragraph or as 10 000 rows: shown whole, scrolled
// by keyboard, and laid out only as far as it is on screen (the window never lays out the whole).
TEST_P(PanelsTest, AMegabyteTransactionIsShownWholeAndLaidOutOnlyWhereItIsSeen) {
  QString rows;
  for (int i = 0; i < 10000; ++i)
    rows += QStringLiteral("{\"key\":\"Row %1\",\"valueText\":\"%2\"},")
                .arg(i)
                .arg(QString(60, QLatin1Char('x')));
  rows.chop(1);
  const QString hugeJson =
      QStringLiteral(R"({"transactionid":"BIG","authorizationHeader_en":"Payment",)"
                     R"("authorizationData_en":[)") +
      rows + QStringLiteral(R"(],"dataSummary_en":[]})");
  QString plain;
  while (plain.size() < 1024 * 1024)
    plain += QStringLiteral("Login from a new device, Chrome on Windows. ");
  ASSERT_GE(hugeJson.size(), 900 * 1024);
  struct Case {
    const char* name;
    QString text;
    int rows;
    qsizetype characters;  // of the paragraphs shown
    int minPieces;         // what the text is cut into; only a few of them are ever laid out
  };
  const Case cases[] = {
      {"a 1 MB plain text", plain, 0, plain.size(), 256},
      {"a 1 MB text of 10 000 rows", hugeJson, 10000, 0, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* panel = pushTransaction(c.text, 60);
    ASSERT_NE(panel, nullptr);
    settle();
    EXPECT_EQ(root_->size(), QSize(432, 750));
    auto* body = widgetOf<TransactionBody>(panel);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->rowCount(), c.rows);
    LongTextView* view = body->view();
    if (c.characters > 0) {
      qsizetype shown = 0;
      for (const QString& text : textsOf(view->paragraphs())) shown += text.size();
      EXPECT_EQ(shown, c.characters);
    } else {
      ASSERT_EQ(body->shownRows().size(), c.rows);
      EXPECT_EQ(body->shownRows().back(),
                (std::pair<QString, QString>{"Row 9999", QString(60, QLatin1Char('x'))}));
    }
    EXPECT_GE(view->pieceCount(), c.minPieces);
    EXPECT_LT(view->piecesLaidOut(), 100);
    EXPECT_FALSE(acceptOf(panel)->isDisabled());
    if (c.rows > 0) screenshot("transaction_10000_rows");

    // The keyboard reaches the text and scrolls it to its end and back.
    EXPECT_TRUE(view->focusPolicy() & Qt::TabFocus);
    view->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view, Qt::Key_End);
    settle();
    EXPECT_GT(view->verticalScrollBar()->value(), 0);
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    QTest::keyClick(view, Qt::Key_PageUp);
    settle();
    EXPECT_LT(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    EXPECT_LT(view->piecesLaidOut(), 200);

    click(acceptOf(panel));
    kit::WlaPrimaryButton* done = resultButton();
    ASSERT_NE(done, nullptr);
    click(done);
    ASSERT_TRUE(backOnDashboard());
    ASSERT_TRUE(runUntil([&] { return listener_->tmsBloc().isOpen(); }));
    clock_.advance(1s);  // past the panel buttons' tap lock
  }
}

// Display messages of any length: shown whole; a nonce beyond what a QR code holds is shown as
// text, and a note says the code is missing.
TEST_P(PanelsTest, LongDisplayMessagesAreShownWhole) {
  QString lines;
  for (int i = 0; i < 10000; ++i) lines += QStringLiteral("Line %1\\n").arg(i);
  const QString nonce(1000000, QLatin1Char('7'));
  struct Case {
    const char* name;
    QString text;
    qsizetype paragraphs;  // text paragraphs shown
    bool qrShown;
  };
  const Case cases[] = {
      {"an instruction of 10 000 lines",
       QStringLiteral(R"({title: "Login", nonce: "N-10000", instruction: ")") + lines +
           QStringLiteral(R"(", timeout: 30})"),
       1 + 1 + 10001, true},
      {"a nonce of 1 000 000 characters",
       QStringLiteral(R"({title: "Login", nonce: ")") + nonce +
           QStringLiteral(R"(", instruction: "Scan", timeout: 30})"),
       3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* message = push<DisplayMessagePanel>(0, c.text);
    ASSERT_NE(message, nullptr);
    settle();
    ASSERT_TRUE(message->isReadable());
    EXPECT_EQ(root_->size(), QSize(432, 750));
    EXPECT_EQ(textsOf(message->view()->paragraphs()).size(), c.paragraphs);
    EXPECT_LT(message->view()->piecesLaidOut(), 100);
    EXPECT_EQ(message->qrCode()->isVisible(), c.qrShown);
    EXPECT_EQ(message->tooLongNote() != nullptr, !c.qrShown);
    if (!c.qrShown) {
      ASSERT_NE(message->tooLongNote(), nullptr);
      EXPECT_TRUE(message->tooLongNote()->isVisible());
      EXPECT_EQ(dynamic_cast<kit::WlaTextView*>(message->tooLongNote())->text(),
                l10n::S::current().nonce_screen_text_too_long());
      EXPECT_EQ(textsOf(message->nonceParagraphs()), QStringList{nonce});
      screenshot("display_message_long_nonce");
    } else {
      screenshot("display_message_10000_rows");
    }
    click(message->closeButton());
    EXPECT_TRUE(backOnDashboard());
    ASSERT_TRUE(runUntil([&] { return listener_->tmsBloc().isOpen(); }));
    clock_.advance(1s);
  }
}

// Bidirectional controls in bank text never reorder what follows them: "Invoice 7" with an
// override at its end used to show the next line's amount and IBAN reversed.
TEST_P(PanelsTest, BidiControlsInBankTextNeverReorderWhatFollows) {
  const QString rlo = QStringLiteral("\u202E");
  const QString plain = QStringLiteral("Invoice 7") + rlo +
                        QStringLiteral("\\nCHF 1234.56\\nCH93 0076 2011\u2067 6238\u200F");
  const QString json = QStringLiteral(
      R"({"transactionid":"B","authorizationHeader_en":"Pay\u202D","authorizationData_en":[)"
      R"({"key":"Reference","valueText":"Invoice 7\u202E"},)"
      R"({"key":"IBAN","valueText":"CH93 0076 2011 6238"}],)"
      R"("dataSummary_en":[{"key":"Amount","valueAmount":{"currency":"CHF","value":"123456","precision":2}}]})");
  const auto hasControl = [](const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
      const char16_t u = c.unicode();
      return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E ||
             u == 0x200F;
    });
  };
  {
    SCOPED_TRACE("plain text");
    QWidget* panel = pushTransaction(plain);
    ASSERT_NE(panel, nullptr);
    auto* body = widgetOf<TransactionBody>(panel);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(textsOf(body->view()->paragraphs()),
              (QStringList{"Invoice 7", "CHF 1234.56", "CH93 0076 2011 6238"}));
    screenshot("transaction_bidi_plain");
    click(declineOf(panel));
    click(resultButton());
    ASSERT_TRUE(backOnDashboard());
    ASSERT_TRUE(runUntil([&] { return listener_->tmsBloc().isOpen(); }));
    clock_.advance(1s);
  }
  {
    SCOPED_TRACE("rows");
    QWidget* panel = pushTransaction(json);
    ASSERT_NE(panel, nullptr);
    auto* body = widgetOf<TransactionBody>(panel);
    ASSERT_NE(body, nullptr);
    for (const QString& text : textsOf(body->view()->paragraphs())) {
      EXPECT_FALSE(hasControl(text)) << text.toStdString();
    }
    EXPECT_EQ(body->shownRows().at(0).second, "Invoice 7");
    EXPECT_EQ(body->shownRows().at(2).second, "CHF 1234.56");
    screenshot("transaction_bidi_rows");
    click(declineOf(panel));
    click(resultButton());
    ASSERT_TRUE(backOnDashboard());
    ASSERT_TRUE(runUntil([&] { return listener_->tmsBloc().isOpen(); }));
    clock_.advance(1s);
  }
  {
    SCOPED_TRACE("display message");
    auto* message = push<DisplayMessagePanel>(
        0, QStringLiteral("{title: \"Login 7\u202E\", nonce: \"AB\u2066CD\", instruction: "
                          "\"Scan\u200F now\", timeout: 20}"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(textsOf(message->view()->paragraphs()), (QStringList{"Login 7", "ABCD", "Scan now"}));
    click(message->closeButton());
    EXPECT_TRUE(backOnDashboard());
  }
}

// The nonce's <b> runs are drawn smaller; any other markup is shown as the bank wrote it.
TEST_P(PanelsTest, TheNoncesMarkedRunsApplyAndOtherMarkupIsText) {
  const QString nonce = QStringLiteral("4711<b>AB</b>CD<i>x</i>");
  auto* message =
      push<DisplayMessagePanel>(0, QStringLiteral(R"({title: "Login", nonce: ")") + nonce +
                                       QStringLiteral(R"(", instruction: "Scan", timeout: 20})"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(textsOf(message->nonceParagraphs()), QStringList{"4711ABCD<i>x</i>"});
  EXPECT_EQ(markedRuns(message->nonceParagraphs()), QStringList{"4711ABCD<i>x</i>[4,2]"});
  const ParagraphStyle style = message->nonceParagraphs().front().style;
  EXPECT_EQ(style.size, 18);
  EXPECT_EQ(style.weight, 800);
  EXPECT_EQ(style.markedSize, 12);
  EXPECT_EQ(style.markedWeight, 700);
  // The code carries the nonce as the bank sent it.
  EXPECT_EQ(message->qrCode()->data(), nonce);
  screenshot("display_message_marked_nonce");
  click(message->closeButton());
  EXPECT_TRUE(backOnDashboard());
}

// Destroying the whole layer while it waits (a result 500 ms away, count-downs between two ticks)
// leaves nothing that later touches it.
TEST_P(PanelsTest, DestroyingTheLayerWhileItWaitsLeavesNothingBehind) {
  QWidget* panel = pushTransaction("Pay", 30);
  ASSERT_NE(panel, nullptr);
  click(acceptOf(panel));  // the engine ends it at once; its result is 500 ms away
  ASSERT_NE(push<DisplayMessagePanel>(0, kDisplayMessage), nullptr);  // counting down meanwhile
  settle();
  ASSERT_GE(clock_.pendingCount(), 2u);
  root_.reset();
  listener_ = nullptr;
  settle();
  clock_.advance(60s);  // every wait comes due on a destroyed layer
  settle();
}

// The result shown on screen: the status page's title or message, or the dialog's popup title;
// empty while no result is shown.
QString PanelsTest::resultTitle() {
  QWidget* panel = listener_->currentPanel();
  if (auto* token = dynamic_cast<TransactionTokenPanel*>(panel)) return token->popupTitle();
  if (dynamic_cast<TransactionStatusPage*>(panel) == nullptr || !panel->isVisible()) return {};
  QStringList texts;
  for (QWidget* child : panel->findChildren<QWidget*>()) {
    if (const auto* text = dynamic_cast<kit::WlaTextView*>(child)) texts << text->text();
  }
  return texts.join(QLatin1Char('|'));
}

// The engine's replies to the answer are held: the panel waits for them (its waiting indicator, no
// second answer), also past its count-down, but not for good: once `kAnswerGrace` has passed it
// shows the connection lost, since the bank may still have taken the answer. The idle time-out
// waits meanwhile and runs again then. The transaction counted meanwhile follows, and the first
// one's late success is not taken as its result: nothing else can have it, so it is shown as the
// first one's, once the next one's panel, which stays answerable meanwhile, is answered; the next
// one's own result follows it.
TEST_P(PanelsTest, HeldRepliesEndAsALostConnectionOnceTheWaitIsOverAndTheNextFollows) {
  QWidget* panel = pushTransaction("Pay", 5);
  ASSERT_NE(panel, nullptr);
  standinControl({{"command", "postBanner"}, {"bannerType", 2}, {"text", "Next"}, {"timeout", 60}});
  standinControl({{"command", "scriptReply"}, {"requestId", 16}, {"hostile", "late"}});
  click(acceptOf(panel));
  ASSERT_TRUE(runUntil([] {
    return standinControl({{"command", "engineState"}}).value("heldReplies").toInt() > 0;
  }));
  EXPECT_TRUE(acceptOf(panel)->isDisabled());
  EXPECT_TRUE(declineOf(panel)->isDisabled());
  QWidget* waiting = GetParam().sheet
                         ? dynamic_cast<TransactionDetailsPanel*>(panel)->waitingIndicator()
                         : dynamic_cast<TransactionTokenPanel*>(panel)->waitingIndicator();
  EXPECT_TRUE(waiting->isVisible());
  screenshot("held_replies_waiting");
  const auto answers = [] { return std::ranges::count(rododez::testing::requestIds(), 16); };
  const auto answered = answers();
  click(declineOf(panel));
  settle();
  EXPECT_EQ(answers(), answered);
  advanceSeconds(static_cast<int>(TmsBloc::kAnswerGrace.count()) - 1);
  EXPECT_EQ(listener_->currentPanel(), panel);
  EXPECT_EQ(idleResumes_, 0);
  advanceSeconds(1);
  const QString lost = l10n::S::current().transaction_screen_tms_connection_lost_title();
  ASSERT_TRUE(runUntil(clock_, [&] { return resultTitle().contains(lost); }))
      << resultTitle().toStdString();
  EXPECT_TRUE(std::holds_alternative<TransactionConnectionLost>(listener_->tmsBloc().state()));
  EXPECT_EQ(idleResumes_, 1);
  screenshot("held_replies_unknown");
  click(resultButton());
  QWidget* next = nullptr;
  ASSERT_TRUE(runUntil([&] {
    next = listener_->currentPanel();
    return acceptOf(next) != nullptr && next->isVisible() &&
           listener_->tmsBloc().transactionText() == QStringLiteral("Next");
  }));
  // The first one's answer result and success end, late: not the next one's, nor put in place of
  // its panel while that waits for its answer.
  const quint64 nextSerial = listener_->tmsBloc().shownSerial();
  standinControl({{"command", "releaseHeld"}});
  // Everything the stand-in held answered and delivered before the clock passes the result delay.
  ASSERT_TRUE(runUntil([] {
    return standinControl({{"command", "engineState"}}).value("heldReplies").toInt() == 0;
  }));
  for (int i = 0; i < 3; ++i) {
    standinControl({{"command", "engineState"}});
    settle();
  }
  advanceSeconds(2);  // past the result delay
  EXPECT_EQ(listener_->currentPanel(), next);
  EXPECT_TRUE(next->isVisible());
  EXPECT_TRUE(std::holds_alternative<TransactionReceived>(listener_->tmsBloc().state()));
  EXPECT_FALSE(acceptOf(next)->isDisabled());
  // Once it is answered, the first one's success takes its place, then its own result follows.
  click(declineOf(next));
  kit::WlaPrimaryButton* late = resultButton();
  ASSERT_NE(late, nullptr);
  EXPECT_TRUE(std::holds_alternative<TransactionApproved>(listener_->tmsBloc().state()));
  EXPECT_NE(listener_->tmsBloc().shownSerial(), nextSerial);
  click(late);
  kit::WlaPrimaryButton* done = resultButton();
  ASSERT_NE(done, nullptr);
  EXPECT_TRUE(std::holds_alternative<TransactionFailed>(listener_->tmsBloc().state()));
  click(done);
  EXPECT_TRUE(backOnDashboard());
}

// Accept and decline each send one answer: pressed twice at once, pressed again while the answer
// is on its way, and once its result is shown, by mouse, Return or Space, neither button sends
// another.
TEST_P(PanelsTest, AnAnswerIsSentOnceHoweverItsButtonsArePressedAgain) {
  const auto answers = [] { return std::ranges::count(rododez::testing::requestIds(), 16); };
  const auto pressEachWay = [this](const QPointer<kit::WlaPrimaryButton>& button) {
    for (const Qt::Key key : {Qt::Key_unknown, Qt::Key_Return, Qt::Key_Space}) {
      if (button.isNull()) return;
      // Past the button's tap lock, which would swallow the press and prove nothing.
      clock_.advance(kit::TapLock::kLockTime);
      if (key == Qt::Key_unknown) {
        QTest::mouseClick(button, Qt::LeftButton);
      } else {
        QTest::keyClick(button, key);
      }
      settle();
    }
  };
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accept" : "decline");
    QWidget* panel = pushTransaction(accept ? QStringLiteral("Pay") : QStringLiteral("Refuse"));
    ASSERT_NE(panel, nullptr);
    const auto before = answers();
    standinControl({{"command", "scriptReply"}, {"requestId", 16}, {"hostile", "late"}});
    const QPointer<kit::WlaPrimaryButton> pressed = accept ? acceptOf(panel) : declineOf(panel);
    const QPointer<kit::WlaPrimaryButton> other = accept ? declineOf(panel) : acceptOf(panel);
    QTest::mouseClick(pressed, Qt::LeftButton);
    clock_.advance(kit::TapLock::kLockTime);
    if (!pressed.isNull()) QTest::keyClick(pressed, Qt::Key_Return);
    settle();
    ASSERT_TRUE(runUntil([] {
      return standinControl({{"command", "engineState"}}).value("heldReplies").toInt() > 0;
    }));
    pressEachWay(pressed);
    pressEachWay(other);
    EXPECT_EQ(answers(), before + 1) << "on its way";

    standinControl({{"command", "releaseHeld"}});
    kit::WlaPrimaryButton* done = resultButton();
    ASSERT_NE(done, nullptr);
    pressEachWay(pressed);
    pressEachWay(other);
    EXPECT_EQ(answers(), before + 1) << "answered";
    click(done);
    ASSERT_TRUE(backOnDashboard());
  }
}

// The engine reports the connection lost (status 47): both presentations say so, and closing it
// brings back the transaction, which the engine still holds.
TEST_P(PanelsTest, ALostConnectionIsShownAndItsCloseBringsTheTransactionBack) {
  QWidget* panel = pushTransaction("Pay", 60);
  ASSERT_NE(panel, nullptr);
  standinControl({{"command", "endTransaction"}, {"status", 47}});
  kit::WlaPrimaryButton* close = resultButton();
  ASSERT_NE(close, nullptr);
  const QString lost = l10n::S::current().transaction_screen_tms_connection_lost_title();
  EXPECT_TRUE(resultTitle().contains(lost)) << resultTitle().toStdString();
  EXPECT_TRUE(std::holds_alternative<TransactionConnectionLost>(listener_->tmsBloc().state()));
  screenshot("connection_lost_47");
  click(close);
  EXPECT_TRUE(runUntil([&] {
    QWidget* shown = listener_->currentPanel();
    return acceptOf(shown) != nullptr && shown->isVisible() && !acceptOf(shown)->isDisabled();
  }));
}

// The engine restarts while a transaction is shown (here instead of answering it): the restarted
// engine ends nothing it held and asks for a login, so its panel closes and nothing of it is
// shown; the transaction counted meanwhile starts when the next dashboard opens.
TEST_P(PanelsTest, AnEngineRestartClosesTheShownTransaction) {
  QWidget* panel = pushTransaction("Pay", 60);
  ASSERT_NE(panel, nullptr);
  standinControl({{"command", "postBanner"}, {"bannerType", 2}, {"text", "Next"}, {"timeout", 60}});
  standinControl({{"command", "scriptReply"}, {"requestId", 16}, {"hostile", "restart"}});
  click(acceptOf(panel));
  // Nobody is enrolled here, so the login request that follows a restart is posted by hand.
  standinControl({{"command", "postLoginPrompt"}});
  EXPECT_TRUE(backOnDashboard());
  advanceSeconds(static_cast<int>(TmsBloc::kAnswerGrace.count()));
  EXPECT_EQ(listener_->currentPanel(), nullptr);
  EXPECT_EQ(root_->navigator().depth(), 1);
  listener_->setOpenForTransaction(false);
  listener_->setOpenForTransaction(true);
  EXPECT_TRUE(runUntil([&] {
    QWidget* next = listener_->currentPanel();
    return acceptOf(next) != nullptr && next->isVisible() &&
           listener_->tmsBloc().transactionText() == QStringLiteral("Next");
  }));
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
  // The result replaces the panel: a dialog with the time-out popup.
  TransactionTokenPanel* result = nullptr;
  EXPECT_TRUE(runUntil(clock_, [&] {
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
  EXPECT_TRUE(runUntil(clock_, [&] { return second->popupTitle() == "Connection Lost"; }));
  screenshot("connection_lost");
  click(second->okButton());
  // The transaction is still open at the engine: its panel comes back.
  TransactionTokenPanel* again = nullptr;
  EXPECT_TRUE(runUntil([&] {
    again = dynamic_cast<TransactionTokenPanel*>(listener_->currentPanel());
    return again != nullptr && again->isVisible() && again->popupTitle().isEmpty() &&
           !again->acceptButton()->isDisabled();
  }));
}

TEST_P(DialogPanelTest, ACountDownOfZeroEndsTheTransactionAtOnce) {
  standinControl({{"command", "postBanner"}, {"bannerType", 2}, {"text", "Pay"}, {"timeout", 0}});
  TransactionTokenPanel* result = nullptr;
  EXPECT_TRUE(runUntil(clock_, [&] {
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
  advanceSeconds(2);
  EXPECT_TRUE(panel->countdownLine()->text().startsWith("0  "));
  EXPECT_FALSE(panel->acceptButton()->isDisabled());
  click(panel->acceptButton());
  EXPECT_EQ(standinControl({{"command", "engineState"}}).value("confirmations").toInt(), 1);
  // A lost connection changes nothing in this presentation.
  EXPECT_TRUE(std::holds_alternative<TransactionResponseLoading>(listener_->tmsBloc().state()));
}

TEST_P(SheetPanelTest, ClosingAResultStartsTheCountedTransactionAndShowsIt) {
  auto* first = dynamic_cast<TransactionDetailsPanel*>(pushTransaction("First", 60));
  ASSERT_NE(first, nullptr);
  // A second transaction is announced while the first is shown: it waits in the count.
  standinControl(
      {{"command", "postBanner"}, {"bannerType", 2}, {"text", "Second"}, {"timeout", 60}});
  settle();
  EXPECT_EQ(listener_->tmsBloc().pendingCount(), 1);
  click(first->acceptButton());
  kit::WlaPrimaryButton* done = resultButton();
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
  EXPECT_EQ(QAccessible::queryAccessibleInterface(accept)->text(QAccessible::Name),
            accept->params().label);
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
      {"older format", [this] { return pushTransaction(kOldFormat); },
       [this, decline, closeResult] {
         decline(listener_->currentPanel());
         closeResult();
       }},
      {"newer format", [this] { return pushTransaction(kNewFormat); },
       [this, decline, closeResult] {
         decline(listener_->currentPanel());
         closeResult();
       }},
      {"plain text", [this] { return pushTransaction(kPlain); },
       [this, decline, closeResult] {
         decline(listener_->currentPanel());
         closeResult();
       }},
      {"accepted", result(kOldFormat, [this](QWidget* panel) { click(acceptOf(panel)); }),
       closeResult},
      {"declined", result(kOldFormat, decline), closeResult},
      {"expired",
       result(kPlain,
              [this](QWidget*) {
                advanceSeconds(60);
                standinControl({{"command", "endTransaction"}});
              }),
       closeResult},
      {"display message",
       [this] { return static_cast<QWidget*>(push<DisplayMessagePanel>(0, kDisplayMessage)); },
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
    EXPECT_FALSE(rododez::testing::interactiveControls(page).empty())
        << "a page a customer can leave";
    c.close();
  }
}

// Keyboard alone: Tab reaches Accept, Enter answers, and Enter alone closes the result, whose one
// button holds the focus.
TEST_P(PanelsTest, ATransactionIsAcceptedAndItsResultClosedByKeyboardAlone) {
  QWidget* panel = pushTransaction(kOldFormat);
  ASSERT_NE(panel, nullptr);
  const auto tabTo = [this](QWidget* target) {
    for (int i = 0; i < 12 && QApplication::focusWidget() != target; ++i) {
      QWidget* focused = QApplication::focusWidget();
      QTest::keyClick(focused != nullptr ? focused : static_cast<QWidget*>(root_.get()),
                      Qt::Key_Tab);
      settle();
    }
    return QApplication::focusWidget() == target;
  };
  ASSERT_TRUE(tabTo(acceptOf(panel)));
  screenshot("accept_focused");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  EXPECT_TRUE(runUntil([] {
    return standinControl({{"command", "engineState"}}).value("confirmations").toInt() == 1;
  }));
  kit::WlaPrimaryButton* done = resultButton();
  ASSERT_NE(done, nullptr);
  ASSERT_TRUE(runUntil([&] { return QApplication::focusWidget() == done; }))
      << "the result's one button does not hold the focus";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(backOnDashboard());
}

// Keyboard alone on a payment, short and long enough to scroll: from the panel as it opens, Tab
// stops only on controls that show the customer where the focus is, each with its ring (the
// transaction's text, which the arrow keys scroll, then Decline and Accept); Shift+Tab walks the
// same stops backwards.
TEST_P(PanelsTest, EveryTabStopOfAPaymentShowsItsFocus) {
  QString rows;
  for (int i = 0; i < 40; ++i)
    rows += QStringLiteral(R"({"key":"Row %1","valueText":"Value %1"},)").arg(i);
  rows.chop(1);
  const QString longPayment =
      QStringLiteral(R"({"transactionid":"L-1","authorizationHeader_en":"Payment",)"
                     R"("authorizationData_en":[)") +
      rows + QStringLiteral(R"(],"dataSummary_en":[]})");
  for (const QString& text :
       {QString::fromUtf8(kNewFormat), QString::fromUtf8(kPlain), longPayment}) {
    const bool scrolls = text == longPayment;
    SCOPED_TRACE(text.left(20).toStdString());
    QWidget* panel = pushTransaction(text);
    ASSERT_NE(panel, nullptr);
    settle();
    auto* view = panel->findChild<QWidget*>(QStringLiteral("transactionText"));
    ASSERT_NE(view, nullptr);
    const QList<QWidget*> forward{view, declineOf(panel), acceptOf(panel)};
    const QList<QWidget*> backward{acceptOf(panel), declineOf(panel), view};
    for (const bool backwards : {false, true}) {
      SCOPED_TRACE(backwards ? "Shift+Tab" : "Tab");
      QList<QWidget*> stops;
      for (int i = 0; i < 8; ++i) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused != nullptr ? focused : static_cast<QWidget*>(root_.get()),
                        backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        settle();
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        if (stops.contains(now)) break;
        stops.append(now);
        EXPECT_TRUE(rododez::testing::showsFocus(now))
            << "stop " << i << ": " << now->metaObject()->className();
        if (!backwards && i == 0 && text != QLatin1String(kPlain))
          screenshot(scrolls ? "long_first_tab_stop" : "first_tab_stop");
      }
      // The forward walk ends back on the first stop, where the backward one starts.
      EXPECT_EQ(stops, backwards ? backward : forward);
    }
    click(declineOf(panel));
    click(resultButton());
    ASSERT_TRUE(backOnDashboard());
  }
}

// A display message's one button holds the focus: Enter closes it.
TEST_P(PanelsTest, EnterClosesADisplayMessage) {
  auto* panel = push<DisplayMessagePanel>(0, kDisplayMessage);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(runUntil([&] { return QApplication::focusWidget() == panel->closeButton(); }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(backOnDashboard());
}

INSTANTIATE_TEST_SUITE_P(Sheet, SheetPanelTest,
                         ::testing::Values(Presentation{"sheet", "bottomsheet", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Panels that take on at most 200 characters and 3 rows, to show what lies beyond.
class LimitedPanelsTest : public PanelsTest {
 protected:
  PanelTextLimits textLimits() const override { return {.maxCharacters = 200, .maxRows = 3}; }
};

// A transaction too long to be shown whole: Accept is withheld, the panel says why, and Decline
// still answers. A display message too long gets the same kind of note.
TEST_P(LimitedPanelsTest, WhatCannotBeShownWholeCannotBeAcceptedButCanBeDeclined) {
  QString fiveRows;
  for (int i = 0; i < 5; ++i)
    fiveRows += QStringLiteral(R"({"key":"K%1","valueText":"V%1"},)").arg(i);
  fiveRows.chop(1);
  struct Case {
    const char* name;
    QString text;
  };
  const Case cases[] = {
      {"a plain text of 1 000 characters", QString(1000, QLatin1Char('p'))},
      {"five rows", QStringLiteral(R"({"transactionid":"L","authorizationData_en":[)") + fiveRows +
                        QStringLiteral(R"(],"dataSummary_en":[]})")},
  };
  const QString reason = l10n::S::current().transaction_screen_text_too_long();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* panel = pushTransaction(c.text);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(acceptOf(panel)->isDisabled());
    EXPECT_FALSE(declineOf(panel)->isDisabled());
    auto* note = panel->findChild<kit::WlaTextView*>(QStringLiteral("tooLongNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), reason);
    screenshot("transaction_too_long");
    const auto confirmations = [] {
      return standinControl({{"command", "engineState"}}).value("confirmations").toInt();
    };
    const int before = confirmations();
    click(acceptOf(panel));
    EXPECT_EQ(confirmations(), before);
    click(declineOf(panel));
    EXPECT_TRUE(runUntil([&] { return confirmations() == before + 1; }));
    kit::WlaPrimaryButton* done = resultButton();
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(std::holds_alternative<TransactionFailed>(listener_->tmsBloc().state()));
    click(done);
    ASSERT_TRUE(backOnDashboard());
    ASSERT_TRUE(runUntil([&] { return listener_->tmsBloc().isOpen(); }));
    clock_.advance(1s);
  }

  auto* message = push<DisplayMessagePanel>(
      0, QStringLiteral(R"({title: "Login", nonce: "N", instruction: ")") +
             QString(300, QLatin1Char('i')) + QStringLiteral(R"(", timeout: 20})"));
  ASSERT_NE(message, nullptr);
  ASSERT_NE(message->tooLongNote(), nullptr);
  EXPECT_TRUE(message->tooLongNote()->isVisible());
  EXPECT_TRUE(rododez::testing::kitEnabled(message->closeButton()));
  click(message->closeButton());
  EXPECT_TRUE(backOnDashboard());
}

INSTANTIATE_TEST_SUITE_P(Presentations, LimitedPanelsTest,
                         ::testing::Values(Presentation{"sheet", "bottomsheet", true},
                                           Presentation{"dialog", "dialog", false}),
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
  TransactionCountdown countdown(
      {.seconds = 2, .onTick = {}, .onFinished = [&] { ++finished; }, .clock = &clock});
  countdown.start();
  clock.advance(1s);
  countdown.stop();
  for (int i = 0; i < 5; ++i) clock.advance(1s);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(countdown.currentSeconds(), 1);
}

// On timers that run late (up to 30 % of each second here), each step shows the whole seconds left
// of the time counted from the start, and the count-down ends one second after its last second,
// late by no more than one step: a count-down that counted its steps added every step's delay
// (a minute's count ended up to 18 s late, its panel answerable after the engine's time-out).
TEST(TransactionCountdownTest, OnLateTimersEachStepShowsWhatIsLeftAndTheEndDoesNotDrift) {
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    platform::ManualClock clock(
        platform::ManualClock::Jitter{.seed = seed, .share = 0.3, .least = 0ms});
    const platform::Clock::TimePoint start = clock.now();
    std::optional<platform::Clock::TimePoint> finishedAt;
    int wrongSteps = 0;
    TransactionCountdown countdown(
        {.seconds = 60,
         .onTick =
             [&](int s) {
               const auto left =
                   60 - std::chrono::floor<std::chrono::seconds>(clock.now() - start).count();
               if (s != std::max<long long>(left, 0)) ++wrongSteps;
             },
         .onFinished = [&] { finishedAt = clock.now(); },
         .clock = &clock});
    countdown.start();
    while (!finishedAt && clock.nextDue()) clock.set(std::max(*clock.nextDue(), clock.now()));
    ASSERT_TRUE(finishedAt.has_value()) << "seed " << seed;
    EXPECT_EQ(wrongSteps, 0) << "seed " << seed;
    EXPECT_GE(*finishedAt, start + 61s) << "seed " << seed;
    EXPECT_LE(*finishedAt, start + 61s + clock.latestBy(1s)) << "seed " << seed;
  }
}

// What a customer confirms is visible: a payment's last row drawn as the bank styles it, against
// the same payment whose last row has no text. White, nearly transparent or tiny text would leave
// the two all but alike.
TEST(TransactionRowsTest, ARowTheBankStylesInvisiblyIsDrawnReadably) {
  const auto payment = [](const QString& recipient, const QString& style) {
    return QStringLiteral(
               R"({"data":{"metadata":{"version":2},"functionality":{"pageHeader":{"value":)"
               R"({"en":"Payment"}}},"data":[{"type":"amount","title":{"en":"Amount"},)"
               R"("value":{"en":"1250.00"},"prefix":{"en":"CHF"}},)"
               R"({"type":"text","title":{"en":"%1"},"value":{"en":"%2"%3}}]}})")
        .arg(recipient.isEmpty() ? QString() : QStringLiteral("Recipient"), recipient, style);
  };
  const auto render = [](const QString& text) {
    TransactionJsonParser parser([] { return QStringLiteral("en_US"); });
    EXPECT_TRUE(parser.fetchAndParseJson(text));
    TransactionBody body(TransactionPanelModel::build(parser, true, text),
                         TransactionBody::Look::sheet);
    body.resize(360, 400);
    body.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&body));
    return body.grab().toImage();
  };
  struct Case {
    const char* name;
    const char* style;
  };
  for (const Case& c : {Case{"white", R"(,"fontColor":"#FFFFFF")"},
                        Case{"nearly transparent", R"(,"fontColor":"#05FFFFFF")"},
                        Case{"tiny", R"(,"fontSize":0.2)"},
                        Case{"tiny and white", R"(,"fontSize":0.2,"fontColor":"#FFFFFF")"}}) {
    SCOPED_TRACE(c.name);
    const QImage with =
        render(payment(QStringLiteral("Mallory Holdings"), QString::fromLatin1(c.style)));
    const QImage without = render(payment(QString(), QString::fromLatin1(c.style)));
    ASSERT_EQ(with.size(), without.size());
    int differing = 0;
    for (int y = 0; y < with.height(); ++y) {
      for (int x = 0; x < with.width(); ++x) {
        if (with.pixel(x, y) != without.pixel(x, y)) ++differing;
      }
    }
    EXPECT_GE(differing, 150) << "the recipient row shows only " << differing << " pixels";
  }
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
