// The transaction state machine against the stand-in engine through the real transport: banners,
// starts, confirmation requests, answers, the engine's end and the 500 ms result delay on a manual
// clock, and the counting of transactions that wait for confirmation to open.

#include "transactions/tms/state_management/tms_bloc.h"
#include "bridge/domain/corvex_repo.h"
#include "core_transactions_generated.h"
#include "core_transactions_objects.h"
#include "fakes/event_loop.h"
#include "fakes/standin_client.h"
#include "fakes/standin_commands.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace rododez::transactions {
namespace {

using namespace std::chrono_literals;
using rododez::testing::control;
using rododez::testing::requestIds;
using rododez::testing::runUntil;
using rododez::testing::standinControl;

std::string nameOf(const TmsState& state) {
  return std::visit(
      [](const auto& s) -> std::string {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, TmsInitial>) return "TmsInitial";
        if constexpr (std::is_same_v<T, TransactionReceived>) {
          return "TransactionReceived(" + s.model.text.toStdString() + "," +
                 (s.parsedOk ? "json" : "plain") + "," + std::to_string(s.timeout) + ")";
        }
        if constexpr (std::is_same_v<T, TransactionResponseLoading>)
          return "TransactionResponseLoading";
        if constexpr (std::is_same_v<T, TransactionApproved>) return "TransactionApproved";
        if constexpr (std::is_same_v<T, TransactionFailed>) return "TransactionFailed";
        if constexpr (std::is_same_v<T, TransactionTimeout>) return "TransactionTimeout";
        if constexpr (std::is_same_v<T, TransactionConnectionLost>)
          return "TransactionConnectionLost";
        if constexpr (std::is_same_v<T, DisplayMessageReceived>) {
          return "DisplayMessageReceived(" + s.model.text.toStdString() + ")";
        }
        return "?";
      },
      state);
}

// The confirmation type and text of every answer (16) the engine received.
std::vector<std::pair<int, std::string>> answers() {
  std::vector<std::pair<int, std::string>> result;
  for (const auto& value : standinControl({{"command", "status"}}).value("requests").toArray()) {
    const QJsonObject request = value.toObject();
    if (request.value("eventId").toInt() != 16) continue;
    const QByteArray bytes = QByteArray::fromBase64(request.value("bytes").toString().toLatin1());
    const auto* event = flatbuffers::GetRoot<schema::DisplayConfirmationEvent>(bytes.constData());
    result.emplace_back(static_cast<int>(event->confirmationType()),
                        event->text() != nullptr ? event->text()->str() : std::string());
  }
  return result;
}

class TmsBlocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = QCoro::waitFor(bridge::CorvexApi::create(std::nullopt, std::nullopt));
    ASSERT_TRUE(created.has_value());
    api_ = std::move(*created);
    repo_ = std::make_unique<bridge::CorvexRepo>(*api_);
    control({{"command", "setAccountEngine"}, {"enabled", true}});
    control({{"command", "clearScripts"}});
    makeBloc({});
    control({{"command", "clearRecords"}});
  }
  // Makes the state machine (again), its panel models read within `limits`.
  void makeBloc(const PanelTextLimits& limits) {
    states_.cancel();
    bloc_.reset();
    TmsBloc::Options options;
    options.clock = &clock_;
    options.bringWindowToFront = [this] { ++fronts_; };
    options.textLimits = limits;
    bloc_ = std::make_unique<TmsBloc>(*api_, *repo_, parser_, options);
    states_ = bloc_->listen([this](const TmsState& state) { journal_.push_back(nameOf(state)); });
  }
  void TearDown() override {
    settle();
    states_.cancel();
    bloc_.reset();
    repo_.reset();
    api_.reset();
  }

  // Lets every reply already queued by the engine and every state reach the journal.
  static void settle() {
    standinControl({{"command", "engineState"}});
    rododez::testing::settle();
    standinControl({{"command", "engineState"}});
    rododez::testing::settle();
  }

  void banner(int type, const QString& text, int timeout = 60) {
    control(
        {{"command", "postBanner"}, {"bannerType", type}, {"text", text}, {"timeout", timeout}});
    settle();
  }

  void open(bool value) {
    bloc_->add(SetOpenForTransactionEvent{value});
    settle();
  }

  bool waitFor(const std::string& state) {
    return runUntil([&] { return !journal_.empty() && journal_.back() == state; }, 5s);
  }

  platform::ManualClock clock_;
  std::unique_ptr<bridge::CorvexApi> api_;
  std::unique_ptr<bridge::CorvexRepo> repo_;
  TransactionJsonParser parser_{[] { return QStringLiteral("en_US"); }};
  std::unique_ptr<TmsBloc> bloc_;
  platform::Subscription states_;
  std::vector<std::string> journal_;
  int fronts_ = 0;
};

TEST_F(TmsBlocTest, ATypicalRunFromBannerToApprovedAndTheNextTransaction) {
  open(true);
  EXPECT_TRUE(bloc_->isOpen());
  EXPECT_FALSE(bloc_->inFlight());
  EXPECT_EQ(requestIds(), std::vector<int>{});  // nothing counted, nothing started

  banner(2, "Pay 10 CHF", 45);
  ASSERT_TRUE(waitFor("TransactionReceived(Pay 10 CHF,plain,45)"));
  EXPECT_EQ(requestIds(), std::vector<int>{14});
  EXPECT_EQ(bloc_->pendingCount(), 0);
  EXPECT_FALSE(bloc_->isOpen());
  EXPECT_EQ(fronts_, 1);
  EXPECT_EQ(bloc_->transactionText(), QStringLiteral("Pay 10 CHF"));

  // A second transaction announced meanwhile waits in the count.
  banner(2, "Pay 20 CHF");
  EXPECT_EQ(bloc_->pendingCount(), 1);
  EXPECT_EQ(requestIds(), std::vector<int>{14});

  bloc_->add(AcceptTransaction{});
  settle();
  EXPECT_EQ(answers(), (std::vector<std::pair<int, std::string>>{{0, "Pay 10 CHF"}}));
  // The engine ended it at once; the result follows 500 ms later, not before.
  EXPECT_EQ(journal_.back(), "TransactionResponseLoading");
  clock_.advance(499ms);
  settle();
  EXPECT_EQ(journal_.back(), "TransactionResponseLoading");
  clock_.advance(1ms);
  ASSERT_TRUE(waitFor("TransactionApproved"));
  EXPECT_FALSE(bloc_->isInProgress());

  // Closing the result opens confirmation again and starts the counted transaction.
  bloc_->add(TransactionCompleted{});
  ASSERT_TRUE(waitFor("TransactionReceived(Pay 20 CHF,plain,60)"));
  EXPECT_EQ(requestIds(), (std::vector<int>{14, 16, 14}));
  EXPECT_EQ(bloc_->pendingCount(), 0);
  EXPECT_EQ(fronts_, 2);
  EXPECT_EQ(journal_, (std::vector<std::string>{"TransactionReceived(Pay 10 CHF,plain,45)",
                                                "TransactionResponseLoading", "TransactionApproved",
                                                "TransactionReceived(Pay 20 CHF,plain,60)"}));
}

TEST_F(TmsBlocTest, ATransactionAnnouncedBeforeAnyDashboardStartsWhenOneOpens) {
  banner(
      2,
      R"({"transactionid":"1","dataSummary_en":[{"key":"Amount","valueAmount":{"currency":"CHF","value":"500","precision":2}}]})");
  EXPECT_EQ(bloc_->pendingCount(), 1);
  EXPECT_EQ(requestIds(), std::vector<int>{});
  open(true);
  ASSERT_TRUE(runUntil([&] { return journal_.size() == 1; }, 5s));
  EXPECT_EQ(bloc_->pendingCount(), 0);
  EXPECT_FALSE(bloc_->isOpen());
  EXPECT_EQ(requestIds(), std::vector<int>{14});
  EXPECT_NE(journal_.back().find(",json,60)"), std::string::npos) << journal_.back();
  EXPECT_EQ(parser_.getValueTextFromFinalArray(0), "CHF 5.00");
}

TEST_F(TmsBlocTest, TheReceivedStateCarriesItsPanelReadOnceOnArrival) {
  makeBloc({.maxCharacters = 1000, .maxRows = 2});
  open(true);
  banner(
      2,
      R"({"transactionid":"1","introduction1_en":"Please check","authorizationHeader_en":"Payment",)"
      R"("authorizationData_en":[{"key":"To","valueText":"Mallory"}],"dataSummary_en":[)"
      R"({"key":"Amount","valueAmount":{"currency":"CHF","value":"500","precision":2}},)"
      R"({"key":"Reference","valueText":"R-7"}]})",
      30);
  ASSERT_TRUE(
      runUntil([&] { return std::holds_alternative<TransactionReceived>(bloc_->state()); }, 5s));
  // What the parser reads or forgets afterwards changes nothing of the panel already read.
  parser_.resetData();
  ASSERT_FALSE(parser_.fetchAndParseJson(QStringLiteral("another text")));
  const auto& received = std::get<TransactionReceived>(bloc_->state());
  EXPECT_TRUE(received.parsedOk);
  EXPECT_TRUE(received.panel.parsedOk);
  EXPECT_EQ(received.panel.header, "Payment");
  EXPECT_EQ(received.panel.subtitle, "Please check");
  // Read within the state machine's limits: two rows of three, so not shown whole.
  ASSERT_EQ(received.panel.rows.size(), 2);
  EXPECT_EQ(received.panel.rows[0].key, "To");
  EXPECT_EQ(received.panel.rows[0].value, "Mallory");
  EXPECT_EQ(received.panel.rows[1].key, "Amount");
  EXPECT_EQ(received.panel.rows[1].value, "CHF 5.00");
  EXPECT_FALSE(received.panel.shownWhole);
}

TEST_F(TmsBlocTest, APlainTextArrivesAsItsFormattedText) {
  open(true);
  banner(2, R"(Pay \b 10 CHF \b; now)", 30);
  ASSERT_TRUE(
      runUntil([&] { return std::holds_alternative<TransactionReceived>(bloc_->state()); }, 5s));
  const auto& received = std::get<TransactionReceived>(bloc_->state());
  EXPECT_FALSE(received.panel.parsedOk);
  EXPECT_TRUE(received.panel.rows.isEmpty());
  EXPECT_EQ(received.panel.plainText,
            (StyledText{{"Pay ", false}, {" 10 CHF ", true}, {" now", false}}));
  EXPECT_TRUE(received.panel.shownWhole);
}

struct EndCase {
  const char* name;
  std::function<void(TmsBloc&)> act;
  std::string result;
  bool inProgressAfter;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class TmsBlocEnds : public TmsBlocTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TmsBlocEnds, TheEngineEndBecomesItsResultState) {
  open(true);
  banner(2, "T", 30);
  ASSERT_TRUE(waitFor("TransactionReceived(T,plain,30)"));
  GetParam().act(*bloc_);
  settle();
  clock_.advance(500ms);
  ASSERT_TRUE(waitFor(GetParam().result)) << journal_.back();
  EXPECT_EQ(bloc_->isInProgress(), GetParam().inProgressAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, TmsBlocEnds,
    ::testing::Values(EndCase{"Accepted", [](TmsBloc& b) { b.add(AcceptTransaction{}); },
                              "TransactionApproved", false},
                      EndCase{"Declined", [](TmsBloc& b) { b.add(DeclineTransaction{}); },
                              "TransactionFailed", false},
                      EndCase{"ExpiredAtTheEngine",
                              [](TmsBloc&) {
                                control({{"command", "endTransaction"}});
                              },
                              "TransactionTimeout", false},
                      EndCase{"AnsweredAfterExpiry",
                              [](TmsBloc& b) {
                                control({{"command", "advanceClock"}, {"seconds", 31}});
                                b.add(AcceptTransaction{});
                              },
                              "TransactionTimeout", false},
                      // Status 47 is a lost connection: shown, and a later end is still expected.
                      EndCase{"ConnectionLost",
                              [](TmsBloc&) {
                                control({{"command", "endTransaction"}, {"status", 47}});
                              },
                              "TransactionConnectionLost", true},
                      EndCase{"OtherStatusAfterTheAnswerIsAFailure",
                              [](TmsBloc& b) {
                                // The answer goes unanswered while the account engine is off.
                                control({{"command", "setAccountEngine"}, {"enabled", false}});
                                b.add(AcceptTransaction{});
                                rododez::testing::settle();
                                standinControl({{"command", "engineState"}});
                                control({{"command", "setAccountEngine"}, {"enabled", true}});
                                control({{"command", "endTransaction"}, {"status", 9}});
                              },
                              "TransactionFailed", false}),
    [](const auto& p) { return std::string(p.param.name); });

// The bank ends a payment the customer has not answered: its panel is on screen, so the end is
// shown (a failure as declined) and nothing more can be answered.
TEST_F(TmsBlocTest, AnEndOfAnUnansweredPanelIsShown) {
  const struct {
    int status;
    const char* shown;
  } cases[] = {{3, "TransactionFailed"}, {19, "TransactionFailed"}, {4, "TransactionTimeout"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    journal_.clear();
    control({{"command", "clearRecords"}});
    open(true);
    banner(2, "T", 30);
    ASSERT_TRUE(waitFor("TransactionReceived(T,plain,30)"));
    control({{"command", "endTransaction"}, {"status", c.status}});
    settle();
    clock_.advance(500ms);
    ASSERT_TRUE(waitFor(c.shown));
    EXPECT_FALSE(bloc_->inFlight());
    bloc_->add(AcceptTransaction{});
    settle();
    EXPECT_EQ(requestIds(), std::vector<int>{14});  // no answer for what the engine ended
    bloc_->add(TransactionCompleted{});
    settle();
  }
}

// A's panel gave up (the dialog's count-down ran out after the answer) while the engine kept A:
// B, counted meanwhile, waits until A's end comes, which is dropped, so B's own end is B's.
TEST_F(TmsBlocTest, AfterAPanelGaveUpTheNextWaitsForItsEndWhichIsDropped) {
  open(true);
  banner(2, "A", 30);
  ASSERT_TRUE(waitFor("TransactionReceived(A,plain,30)"));
  banner(2, "B", 30);  // counted
  control({{"command", "scriptReply"}, {"requestId", 16}, {"hostile", "late"}});
  bloc_->add(AcceptTransaction{});
  settle();
  ASSERT_GT(standinControl({{"command", "engineState"}}).value("heldReplies").toInt(), 0);
  bloc_->add(EmitTimeout{});  // A's count-down ran out
  ASSERT_TRUE(waitFor("TransactionTimeout"));
  bloc_->add(TransactionCompleted{});
  settle();
  EXPECT_EQ(requestIds(), (std::vector<int>{14, 16}));  // B waits for A
  EXPECT_TRUE(bloc_->inFlight());

  control({{"command", "releaseHeld"}});  // A's answer result and its success end
  ASSERT_TRUE(waitFor("TransactionReceived(B,plain,30)"));
  clock_.advance(1s);
  settle();
  EXPECT_EQ(journal_.back(), "TransactionReceived(B,plain,30)");
  bloc_->add(DeclineTransaction{});
  settle();
  clock_.advance(500ms);
  ASSERT_TRUE(waitFor("TransactionFailed"));
}

// The engine restarts (a runtime error, the idle time-out, or on its own) and asks for a login:
// what it held open is gone.
TEST_F(TmsBlocTest, AnEngineRestartEndsTheShownTransactionAsALostConnection) {
  open(true);
  banner(2, "A", 30);
  ASSERT_TRUE(waitFor("TransactionReceived(A,plain,30)"));
  banner(2, "B", 30);  // counted
  // Nobody is enrolled here, so the prompt that follows a restart is posted by hand.
  control({{"command", "scriptReply"}, {"requestId", 16}, {"hostile", "restart"}});
  bloc_->add(AcceptTransaction{});
  settle();
  control({{"command", "postLoginPrompt"}});
  ASSERT_TRUE(waitFor("TransactionConnectionLost"));
  EXPECT_FALSE(bloc_->inFlight());
  // Closing it starts the counted transaction, whose end is its own.
  bloc_->add(TransactionCompleted{});
  ASSERT_TRUE(waitFor("TransactionReceived(B,plain,30)"));
  bloc_->add(AcceptTransaction{});
  settle();
  clock_.advance(500ms);
  ASSERT_TRUE(waitFor("TransactionApproved"));
}

// A start (14) that never becomes a confirmation request with a text: the start has failed and
// the next counted transaction may start. Only a restart counts the lost one again (the engine
// still holds what was announced); the others are bounded, so no start keeps confirmation closed.
TEST_F(TmsBlocTest, AStartThatNeverBecameARequestLetsTheNextStart) {
  struct Case {
    const char* name;
    QJsonObject script;
    bool restart;
    bool waitsForTheBound;
  } cases[] = {
      {"restart instead of the request",
       {{"command", "scriptReply"}, {"requestId", 14}, {"hostile", "restart"}},
       true,
       false},
      {"nothing to start",
       {{"command", "scriptReply"}, {"requestId", 14}, {"status", 19}},
       false,
       false},
      {"a lost connection in its place",
       {{"command", "scriptReply"}, {"requestId", 14}, {"status", 47}},
       false,
       false},
      {"no answer",
       {{"command", "scriptReply"}, {"requestId", 14}, {"hostile", "never"}},
       false,
       true},
      {"a request without text",
       {{"command", "scriptReply"}, {"requestId", 14}, {"hostile", "absentFields"}},
       false,
       true},
      {"an answer of another kind",
       {{"command", "scriptReply"}, {"requestId", 14}, {"hostile", "otherEvent"}},
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeBloc({});
    control({{"command", "clearScripts"}});
    control({{"command", "clearRecords"}});
    journal_.clear();
    open(true);
    control(c.script);
    banner(2, "First", 30);
    banner(2, "Second", 30);
    // An end in place of the request fails the start at once; the others keep it in flight.
    if (c.restart || c.waitsForTheBound) {
      EXPECT_EQ(requestIds(), std::vector<int>{14});
    }
    if (c.restart) control({{"command", "postLoginPrompt"}});
    if (c.waitsForTheBound) {
      clock_.advance(TmsBloc::kStartBound - 1s);
      settle();
      EXPECT_EQ(requestIds(), std::vector<int>{14});
      clock_.advance(1s);
    }
    ASSERT_TRUE(runUntil([&] { return !journal_.empty(); }, 5s));
    // Nothing was shown for the start that went astray; the next request is a transaction's.
    EXPECT_EQ(journal_.front().rfind("TransactionReceived(", 0), 0u) << journal_.front();
    EXPECT_EQ(requestIds(), (std::vector<int>{14, 14}));
    EXPECT_EQ(bloc_->pendingCount(), c.restart ? 1 : 0);
    bloc_->add(DeclineTransaction{});
    settle();
    clock_.advance(500ms);
    ASSERT_TRUE(waitFor("TransactionFailed"));
    bloc_->add(TransactionCompleted{});
    settle();
    // The stand-in still announces what the failed start did not take: drain it.
    while (!journal_.empty() && journal_.back().rfind("TransactionReceived(", 0) == 0) {
      bloc_->add(DeclineTransaction{});
      settle();
      clock_.advance(500ms);
      ASSERT_TRUE(waitFor("TransactionFailed"));
      bloc_->add(TransactionCompleted{});
      settle();
    }
    EXPECT_EQ(bloc_->pendingCount(), 0);
    EXPECT_FALSE(bloc_->inFlight());
    control({{"command", "clearScripts"}});
    standinControl({{"command", "endTransaction"}});  // whatever the stand-in still holds
    settle();
  }
}

TEST_F(TmsBlocTest, DeclineAndAcceptSendTheRequestTextUnchanged) {
  open(true);
  const QString text = QStringLiteral("Zahlung: 12 € an \"Müller\" \\b fett \\b");
  banner(2, text, 30);
  ASSERT_TRUE(runUntil([&] { return bloc_->transactionText() == text; }, 5s));
  bloc_->add(DeclineTransaction{});
  bloc_->add(AcceptTransaction{});
  settle();
  const std::string expected = text.toStdString();
  EXPECT_EQ(answers(), (std::vector<std::pair<int, std::string>>{{1, expected}, {0, expected}}));
}

TEST_F(TmsBlocTest, AnEndWhileNoResultIsExpectedNeverLeavesTheCountBelowZero) {
  // No dashboard: the transaction is not started, and an end the engine sends is not shown.
  open(true);
  banner(2, "T", 30);
  ASSERT_TRUE(waitFor("TransactionReceived(T,plain,30)"));
  open(false);
  control({{"command", "endTransaction"}});
  settle();
  clock_.advance(1s);
  settle();
  EXPECT_EQ(journal_.back(), "TransactionReceived(T,plain,30)");
  EXPECT_EQ(bloc_->pendingCount(), 0);
  // The next announced transaction starts as soon as a dashboard opens.
  banner(2, "U", 30);
  EXPECT_EQ(bloc_->pendingCount(), 1);
  open(true);
  ASSERT_TRUE(waitFor("TransactionReceived(U,plain,30)"));
  EXPECT_EQ(bloc_->pendingCount(), 0);
}

// An end while nothing of ours is in flight belongs to nothing: it changes no count, so the
// transaction counted meanwhile is still started.
TEST_F(TmsBlocTest, AnEndWhileNothingIsInFlightChangesNoCount) {
  banner(2, "X", 30);
  EXPECT_EQ(bloc_->pendingCount(), 1);
  for (const auto status : {schema::StatusType::userConfirmationTimeout, schema::StatusType::ok}) {
    auto end = std::make_shared<events::TransactionEndEventT>();
    end->status = status;
    api_->onReceive(end);
    settle();
  }
  EXPECT_EQ(bloc_->pendingCount(), 1);
  open(true);
  ASSERT_TRUE(waitFor("TransactionReceived(X,plain,30)"));
}

TEST_F(TmsBlocTest, DisplayMessagesStartAtOnceEvenWhileATransactionIsShown) {
  banner(0, R"({title: "Log in", nonce: "N-1", instruction: "Scan", timeout: 30})");
  ASSERT_TRUE(waitFor(
      R"(DisplayMessageReceived({title: "Log in", nonce: "N-1", instruction: "Scan", timeout: 30}))"));
  EXPECT_EQ(requestIds(), std::vector<int>{13});
  EXPECT_EQ(bloc_->pendingCount(), 0);
  EXPECT_EQ(fronts_, 0);

  open(true);
  banner(2, "T", 30);
  ASSERT_TRUE(waitFor("TransactionReceived(T,plain,30)"));
  banner(0, "second message");
  ASSERT_TRUE(waitFor("DisplayMessageReceived(second message)"));
  EXPECT_EQ(requestIds(), (std::vector<int>{13, 14, 13}));
  // Closing the message brings back the transaction it replaced, with the time it has left.
  clock_.advance(10s);
  bloc_->add(TransactionCompleted{});
  ASSERT_TRUE(waitFor("TransactionReceived(T,plain,20)"));
  EXPECT_FALSE(bloc_->isOpen());
  EXPECT_EQ(requestIds(), (std::vector<int>{13, 14, 13}));
  bloc_->add(AcceptTransaction{});
  settle();
  clock_.advance(500ms);
  ASSERT_TRUE(waitFor("TransactionApproved"));
}

TEST_F(TmsBlocTest, RepeatedStatesOfOneKindAllReachTheListeners) {
  open(true);
  banner(2, "T", 30);
  ASSERT_TRUE(waitFor("TransactionReceived(T,plain,30)"));
  bloc_->add(AcceptTransaction{});
  bloc_->add(AcceptTransaction{});
  settle();
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "TransactionResponseLoading"), 2);
}

TEST_F(TmsBlocTest, CloseLeavesTheEngineApiAndForgetsTheText) {
  open(true);
  banner(2, R"({"transactionid":"1","dataSummary_en":[]})", 30);
  ASSERT_TRUE(runUntil([&] { return journal_.size() == 1; }, 5s));
  EXPECT_TRUE(parser_.oldFormatTransaction().has_value());
  bloc_->close();
  EXPECT_FALSE(parser_.oldFormatTransaction().has_value());
  control({{"command", "endTransaction"}});
  banner(2, "later");
  clock_.advance(1s);
  settle();
  EXPECT_EQ(journal_.size(), 1u);
  EXPECT_EQ(bloc_->pendingCount(), 0);
}

TEST_F(TmsBlocTest, AResultTimerThatOutlivesTheStateMachineDoesNothing) {
  open(true);
  banner(2, "T", 30);
  ASSERT_TRUE(waitFor("TransactionReceived(T,plain,30)"));
  bloc_->add(AcceptTransaction{});
  settle();
  ASSERT_GE(clock_.pendingCount(), 1u);
  states_.cancel();
  bloc_.reset();
  clock_.advance(1s);  // must not touch the destroyed state machine
  settle();
  SUCCEED();
}

}  // namespace
}  // namespace rododez::transactions
