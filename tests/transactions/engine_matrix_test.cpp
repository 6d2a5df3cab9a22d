// Transaction confirmation and display messages against every wrong answer of the engine: the
// panels inside the root view over the stand-in engine, in both presentations (bottom sheet and
// dialog), with each step's answer taken from a table of statuses and hostile answers. After every
// cell the screen can be read and left within the transaction's own time-out, and a result or
// message left on screen closes by its button.
//
// CI runs a fixed sample of the statuses (every step and every other answer in full); the whole
// table runs with RODODEZ_FULL_MATRIX=1.

#include "bridge/domain/corvex_repo.h"
#include "fakes/engine_settle.h"
#include "fakes/flow_invariants.h"
#include "fakes/standin_client.h"
#include "kit/buttons/wla_primary_button.h"
#include "l10n/generated/l10n.h"
#include "panel_fixture.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/features/home/state_management/app_init_bloc.h"
#include "shell/features/loading_indicator/state_management/loading_indicator_bloc.h"
#include "shell/features/root/my_widget.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_panel_route.h"
#include "transactions/tms/ui/transaction_panels.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace rododez::transactions::engine_matrix {
namespace {

using namespace std::chrono_literals;
using rododez::testing::standinControl;

void settle() { testing::settleWithEngine(); }
bool runUntil(const std::function<bool()>& done) { return testing::runUntilWithEngine(done); }

constexpr int kTimeoutSeconds = 5;
constexpr auto kPayment =
    R"({"transactionid":"P-1","introduction1_en":"Please confirm","authorizationHeader_en":"Payment",)"
    R"("authorizationData_en":[{"key":"Recipient","valueText":"Muster AG"}]})";
constexpr auto kMessage = R"({title: "Login", nonce: "N-42", instruction: "Scan it", timeout: 5})";

bool fullMatrix() { return qEnvironmentVariableIntValue("RODODEZ_FULL_MATRIX") == 1; }

struct Answer {
  QString name;
  std::optional<int> status;
  QString hostile;
};

std::vector<Answer> answers() {
  std::vector<Answer> all;
  std::vector<int> statuses = {0, 3, 4, 19, 39, 47, 53};
  if (fullMatrix()) {
    statuses.clear();
    for (int s = 0; s <= 53; ++s) statuses.push_back(s);
  }
  for (int s : statuses) all.push_back({QStringLiteral("status %1").arg(s), s, {}});
  for (const char* kind :
       {"absentFields", "otherEvent", "never", "twice", "late", "markup", "restart"}) {
    all.push_back({QString::fromLatin1(kind), std::nullopt, QString::fromLatin1(kind)});
  }
  return all;
}

class TransactionMatrix : public PanelFixture<::testing::Test> {
 protected:
  kit::WlaPrimaryButton* acceptOf(QWidget* panel) {
    if (auto* sheet = dynamic_cast<TransactionDetailsPanel*>(panel)) return sheet->acceptButton();
    if (auto* token = dynamic_cast<TransactionTokenPanel*>(panel)) return token->acceptButton();
    return nullptr;
  }

  bool loadingShown() {
    return shell::isLoadingIndicatorShown(root_->loadingIndicatorBloc().state());
  }

  // Lets the count-downs, the engine's own time-out, an answer's wait for its end and the result
  // delays run out, second by second on both clocks: the screen is judged once the flow is over,
  // and an answered panel whose end never comes shows its lost connection by then.
  void runOutTheClock() {
    const int seconds = std::max(kTimeoutSeconds, static_cast<int>(TmsBloc::kAnswerGrace.count()));
    for (int i = 0; i < seconds + 3; ++i) {
      clock_.advance(1s);
      standinControl({{"command", "advanceClock"}, {"seconds", 1}});
      settle();
    }
    clock_.advance(500ms);
    settle();
  }

  // One cell: a banner announced (2 a transaction, 0 a display message), the step answered as the
  // table says, then the invariants.
  void runCell(int bannerType, int requestId, const Answer& answer) {
    ASSERT_NO_FATAL_FAILURE(startPanels(tmsType_));
    QJsonObject script{{"command", "scriptReply"}, {"requestId", requestId}};
    if (answer.status) {
      script.insert("status", *answer.status);
    } else {
      script.insert("hostile", answer.hostile);
      if (answer.hostile == "markup")
        script.insert("text", QString::fromUtf16(testing::kHostileText));
    }
    const QString text =
        bannerType == 2 ? QString::fromLatin1(kPayment) : QString::fromLatin1(kMessage);
    standinControl(script);
    standinControl({{"command", "clearRecords"}});
    standinControl({{"command", "postBanner"},
                    {"bannerType", bannerType},
                    {"text", text},
                    {"timeout", kTimeoutSeconds}});
    settle();
    if (requestId == 16) {
      QWidget* panel = nullptr;
      ASSERT_TRUE(runUntil([&] {
        panel = listener_->currentPanel();
        return acceptOf(panel) != nullptr && panel->isVisible();
      }));
      QTest::mouseClick(acceptOf(panel), Qt::LeftButton, {}, acceptOf(panel)->rect().center());
      settle();
    }
    if (answer.hostile == "late") {
      EXPECT_TRUE(runUntil([] {
        return standinControl({{"command", "engineState"}}).value("heldReplies").toInt() > 0;
      }));
      // The screen goes (the idle time-out or a restart replaces the route stack), then the
      // answer comes.
      root_->navigator().replaceAll(
          {{"ReplacedRoute", framework::placeholderPage("ReplacedRoute"), false}},
          framework::Transition::None);
      settle();
      standinControl({{"command", "releaseHeld"}});
      settle();
    }
    runOutTheClock();
    QWidget* top = root_->navigator().currentWidget();
    // The route at the bottom is a bare page of this fixture (the dashboard, or what replaced the
    // stack): alone on screen, nothing of the transaction is left to leave. Whatever lies over it
    // must offer a way out.
    const bool bareBottom = root_->navigator().depth() == 1;
    QStringList faults =
        bareBottom ? testing::textFaults(top) : testing::screenFaults(top, loadingShown());
    if (bareBottom && loadingShown()) faults << QStringLiteral("the loading indicator stays");
    EXPECT_TRUE(faults.isEmpty()) << root_->navigator().routeNames().join(" > ").toStdString()
                                  << ": " << faults.join("; ").toStdString();
    // A result or message left on screen is closed by its button; then the next transaction
    // reaches the customer.
    closeWhatIsLeft();
    standinControl({{"command", "clearScripts"}});
    // Whatever the cell left in flight ends by its bound at the latest.
    const auto bound = TmsBloc::kStartBound + TmsBloc::kAnswerGrace;
    for (auto waited = 0s; waited < bound; waited += 1s) {
      clock_.advance(1s);
      standinControl({{"command", "advanceClock"}, {"seconds", 1}});
      settle();
    }
    clock_.advance(TmsBloc::kResultDelay);
    settle();
    closeWhatIsLeft();
    EXPECT_FALSE(listener_->tmsBloc().inFlight());
    standinControl({{"command", "postBanner"},
                    {"bannerType", 2},
                    {"text", QString::fromLatin1(kPayment)},
                    {"timeout", 60}});
    EXPECT_TRUE(runUntil([&] {
      QWidget* panel = listener_->currentPanel();
      return acceptOf(panel) != nullptr && panel->isVisible() && !acceptOf(panel)->isDisabled();
    })) << "the next transaction does not reach the customer";
    stopPanels();
  }

  // Closes a result or message left on screen with its button.
  void closeWhatIsLeft() {
    for (int i = 0; i < 3 && root_->navigator().depth() > 1; ++i) {
      QWidget* panel = listener_->currentPanel();
      kit::WlaPrimaryButton* button = nullptr;
      if (auto* page = dynamic_cast<TransactionStatusPage*>(panel)) button = page->button();
      if (auto* token = dynamic_cast<TransactionTokenPanel*>(panel);
          token && !token->popupTitle().isEmpty()) {
        button = token->okButton();
      }
      if (auto* message = dynamic_cast<DisplayMessagePanel*>(panel))
        button = message->closeButton();
      if (button == nullptr || !button->isVisible()) break;
      QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
      settle();
    }
  }

  void runFamily(const QString& tmsType, int bannerType, std::initializer_list<int> steps) {
    tmsType_ = tmsType;
    int cells = 0;
    for (int step : steps) {
      for (const Answer& answer : answers()) {
        SCOPED_TRACE(QStringLiteral("%1, step %2, answer %3")
                         .arg(tmsType)
                         .arg(step)
                         .arg(answer.name)
                         .toStdString());
        runCell(bannerType, step, answer);
        ++cells;
        if (HasFatalFailure()) return;
      }
    }
    std::printf("%d cells\n", cells);
  }

  void TearDown() override {
    standinControl({{"command", "clearScripts"}});
    if (root_) stopPanels();
  }

  QString tmsType_;
};

TEST_F(TransactionMatrix, TransactionInTheBottomSheet) { runFamily("bottomsheet", 2, {14, 16}); }
TEST_F(TransactionMatrix, TransactionInTheDialog) { runFamily("dialog", 2, {14, 16}); }
TEST_F(TransactionMatrix, DisplayMessage) { runFamily("bottomsheet", 0, {13}); }

}  // namespace
}  // namespace rododez::transactions::engine_matrix
