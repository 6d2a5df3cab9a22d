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
    return runUntil([&] { return !journal_.empty() && journal_.back() == state; });
  }
  // Waits for `state` while the clock moves on: for a state that follows a timer armed only once
  // the engine's reply has come (the result delay), whenever a loaded machine delivers it.
  bool waitForAdvancing(const std::string& state) {
    return rododez::testing::runUntilAdvancing(
        clock_, 10ms, [&] { return !journal_.empty() && journal_.back() == state; });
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
  ASSERT_TRUE(runUntil([&] { return !bloc_->inFlight(); }));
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
  ASSERT_TRUE(runUntil([&] { return journal_.size() == 1; }));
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
      runUntil([&] { return std::holds_alternative<TransactionReceived>(bloc_->state()); }));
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
      runUntil([&] { return std::holds_alternative<TransactionReceived>(bloc_->state()); }));
  const auto& received = std::get<TransactionReceived>(bloc_->state());
  EXPECT_FALSE(received.panel.parsedOk);
  EXPECT_TRUE(received.panel.rows.isEmpty());
  EXPECT_EQ(received.panel.plainText,
            (StyledText{{"Pay ", false}, {" 10 CHF ", true}, {" now", false}}));
  EXPECT_TRUE(received.panel.shownWhole);
}

struct EndCase {
  const char* name;
  std::function<void(TmsBloc&, platform::ManualClock&)> act;
  std::string result;
  bool inProgressAfter;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class TmsBlocEnds : public TmsBlocTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TmsBlocEnds, TheEngineEndBecomesItsResultState) {
  open(true);
  banner(2, "T", 30);
  ASSERT_TRUE(waitFor("TransactionReceived(T,plain,30)"));
  GetParam().act(*bloc_, clock_);
  settle();
  ASSERT_TRUE(waitForAdvancing(GetParam().result)) << journal_.back();
  EXPECT_EQ(bloc_->isInProgress(), GetParam().inProgressAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, TmsBlocEnds,
    ::testing::Values(
        EndCase{"Accepted", [](TmsBloc& b, platform::ManualClock&) { b.add(AcceptTransaction{}); },
                "TransactionApproved", false},
        EndCase{"Declined", [](TmsBloc& b, platform::ManualClock&) { b.add(DeclineTransaction{}); },
                "TransactionFailed", false},
        // The engine's time-out comes when the count-down is over.
        EndCase{"ExpiredAtTheEngine",
                [](TmsBloc&, platform::ManualClock& clock) {
                  clock.advance(30s);
                  control({{"command", "endTransaction"}});
                },
                "TransactionTimeout", false},
        EndCase{"AnsweredAfterExpiry",
                [](TmsBloc& b, platform::ManualClock& clock) {
                  control({{"command", "advanceClock"}, {"seconds", 31}});
                  clock.advance(31s);
                  b.add(AcceptTransaction{});
                },
                "TransactionTimeout", false},
        // Status 47 is a lost connection: shown, and a later end is still expected.
        EndCase{"ConnectionLost",
                [](TmsBloc&, platform::ManualClock&) {
                  control({{"command", "endTransaction"}, {"status", 47}});
                },
                "TransactionConnectionLost", true},
        EndCase{"OtherStatusAfterTheAnswerIsAFailure",
                [](TmsBloc& b, platform::ManualClock&) {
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
// shown (a failure as declined) and nothing more can be answered. A time-out is its end only once
// its count-down is over.
TEST_F(TmsBlocTest, AnEndOfAnUnansweredPanelIsShown) {
  const struct {
    int status;
    std::chrono::seconds after;
    const char* shown;
  } cases[] = {{3, 0s, "TransactionFailed"},
               {19, 0s, "TransactionFailed"},
               {4, 30s, "TransactionTimeout"},
               {4, 30s - kEndTolerance, "TransactionTimeout"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    journal_.clear();
    control({{"command", "clearRecords"}});
    open(true);
    banner(2, "T", 30);
    ASSERT_TRUE(waitFor("TransactionReceived(T,plain,30)"));
    clock_.advance(c.after);
    control({{"command", "endTransaction"}, {"status", c.status}});
    settle();
    ASSERT_TRUE(waitForAdvancing(c.shown));
    EXPECT_FALSE(bloc_->inFlight());
    bloc_->add(AcceptTransaction{});
    settle();
    EXPECT_EQ(requestIds(), std::vector<int>{14});  // no answer for what the engine ended
    bloc_->add(TransactionCompleted{});
    settle();
    clock_.advance(kEndTolerance);  // past the time its end could be repeated
  }
}

// Once answered, a panel's count-down no longer ends the transaction: the bank's result, which
// may come after the count-down, is what the customer sees.
TEST_F(TmsBlocTest, AnAnsweredTransactionWaitsForItsEndPastItsCountDown) {
  open(true);
  banner(2, "A", 30);
  ASSERT_TRUE(waitFor("TransactionReceived(A,plain,30)"));
  control({{"command", "scriptReply"}, {"requestId", 16}, {"hostile", "late"}});
  bloc_->add(AcceptTransaction{});
  settle();
  ASSERT_GT(standinControl({{"command", "engineState"}}).value("heldReplies").toInt(), 0);
  clock_.advance(31s);
  bloc_->add(EmitTimeout{});  // the dialog's count-down ran out
  settle();
  EXPECT_EQ(journal_.back(), "TransactionResponseLoading");
  EXPECT_TRUE(bloc_->isInProgress());
  control({{"command", "releaseHeld"}});  // A's answer result and its success end
  settle();
  ASSERT_TRUE(waitForAdvancing("TransactionApproved"));
}

// An answered transaction whose end never comes is over once `kAnswerGrace` has passed; the bank
// may still have taken it, so it is shown as a lost connection, never as timed out.
TEST_F(TmsBlocTest, AnAnswerWithoutEndIsShownAsALostConnectionAfterItsGrace) {
  open(true);
  banner(2, "A", 900);
  ASSERT_TRUE(waitFor("TransactionReceived(A,plain,900)"));
  control({{"command", "scriptReply"}, {"requestId", 16}, {"hostile", "never"}});
  bloc_->add(AcceptTransaction{});
  settle();
  clock_.advance(TmsBloc::kAnswerGrace - 1s);
  settle();
  EXPECT_EQ(journal_.back(), "TransactionResponseLoading");
  clock_.advance(1s);
  ASSERT_TRUE(waitFor("TransactionConnectionLost"));
  EXPECT_FALSE(bloc_->inFlight());
}

// The engine restarts (a runtime error, the idle time-out, or on its own) and asks for a login:
// what it held open is gone, nothing of it stays on screen, and the next start waits for a
// dashboard to open again.
TEST_F(TmsBlocTest, AnEngineRestartClosesTheShownTransactionAndShowsNothingOfIt) {
  open(true);
  banner(2, "A", 30);
  ASSERT_TRUE(waitFor("TransactionReceived(A,plain,30)"));
  banner(2, "B", 30);  // counted
  // Nobody is enrolled here, so the prompt that follows a restart is posted by hand.
  control({{"command", "scriptReply"}, {"requestId", 16}, {"hostile", "restart"}});
  bloc_->add(AcceptTransaction{});
  settle();
  control({{"command", "postLoginPrompt"}});
  ASSERT_TRUE(waitFor("TmsInitial"));
  EXPECT_FALSE(bloc_->inFlight());
  clock_.advance(TmsBloc::kAnswerGrace);
  settle();
  EXPECT_EQ(journal_.back(), "TmsInitial");
  EXPECT_EQ(requestIds(), (std::vector<int>{14, 16}));
  // The next login's dashboard starts the counted transaction, whose end is its own.
  open(false);
  open(true);
  ASSERT_TRUE(waitFor("TransactionReceived(B,plain,30)"));
  bloc_->add(AcceptTransaction{});
  settle();
  ASSERT_TRUE(waitForAdvancing("TransactionApproved"));
}

// A start (14) that never becomes a confirmation request with a text has failed. The engine may
// still hold what was announced, so the start uses up no count: the announced transaction is
// started again, here at once since another banner came meanwhile, and both reach the customer.
// A lost connection (47) is no answer to a start: the start stays in flight until its bound.
TEST_F(TmsBlocTest, AStartThatNeverBecameARequestUsesUpNoCount) {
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
      {"an end in its place",
       {{"command", "scriptReply"}, {"requestId", 14}, {"status", 19}},
       false,
       false},
      {"a lost connection in its place",
       {{"command", "scriptReply"}, {"requestId", 14}, {"status", 47}},
       false,
       true},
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
    if (c.restart || c.waitsForTheBound) {
      EXPECT_EQ(requestIds(), std::vector<int>{14});
    }
    if (c.restart) {
      control({{"command", "postLoginPrompt"}});
      settle();
      EXPECT_EQ(requestIds(), std::vector<int>{14});  // nothing starts before the next login
      open(false);
      open(true);
    }
    if (c.waitsForTheBound) {
      clock_.advance(TmsBloc::kStartBound - 1s);
      settle();
      EXPECT_EQ(requestIds(), std::vector<int>{14});
      clock_.advance(1s);
    }
    ASSERT_TRUE(runUntil([&] { return !journal_.empty(); }));
    // Nothing was shown for the start that went astray; then both announced ones follow in order.
    EXPECT_EQ(journal_.front(), "TransactionReceived(First,plain,30)");
    EXPECT_EQ(requestIds(), (std::vector<int>{14, 14}));
    EXPECT_EQ(bloc_->pendingCount(), 1);
    bloc_->add(DeclineTransaction{});
    settle();
    ASSERT_TRUE(waitForAdvancing("TransactionFailed"));
    bloc_->add(TransactionCompleted{});
    // It starts once no repeat of the first one's failure can come.
    ASSERT_TRUE(waitForAdvancing("TransactionReceived(Second,plain,30)"));
    bloc_->add(DeclineTransaction{});
    settle();
    ASSERT_TRUE(waitForAdvancing("TransactionFailed"));
    bloc_->add(TransactionCompleted{});
    settle();
    EXPECT_EQ(bloc_->pendingCount(), 0);
    EXPECT_FALSE(bloc_->inFlight());
    control({{"command", "clearScripts"}});
    standinControl({{"command", "endTransaction"}});  // whatever the stand-in still holds
    settle();
  }
}

// A start the engine cannot serve keeps its count but is not tried again and again: the next try
// waits for another banner (or a dashboard opening), which then brings what the engine held.
TEST_F(TmsBlocTest, AFailedStartIsTriedAgainOnlyWhenSomethingNewComes) {
  open(true);
  control({{"command", "scriptReply"}, {"requestId", 14}, {"status", 19}});
  banner(2, "First", 30);
  EXPECT_EQ(requestIds(), std::vector<int>{14});
  clock_.advance(5min);
  settle();
  EXPECT_EQ(requestIds(), std::vector<int>{14});
  EXPECT_EQ(bloc_->pendingCount(), 1);
  EXPECT_FALSE(bloc_->inFlight());
  banner(2, "Second", 30);
  ASSERT_TRUE(waitFor("TransactionReceived(First,plain,30)"));
  bloc_->add(AcceptTransaction{});
  settle();
  ASSERT_TRUE(waitForAdvancing("TransactionApproved"));
  bloc_->add(TransactionCompleted{});
  ASSERT_TRUE(waitFor("TransactionReceived(Second,plain,30)"));
  EXPECT_EQ(bloc_->pendingCount(), 0);
}

// Ends carry no id; an end goes to a transaction only where no other can have it: by its status
// and the answer, and while the end of one given up on (or the repeat of one taken) can still
// come. Each row drives the state machine to a transaction B on screen (and, where named, one A
// before it), then the engine sends an end; the row says what is shown (B's result, or where named
// A's, with B still in flight) and otherwise that B is still in flight, waiting for its own end.
// A's result waits while B's panel waits for its answer, and takes its place once B is answered.
TEST_F(TmsBlocTest, AnEndIsTakenOnlyByATransactionItCanBelongTo) {
  enum class Before {
    nothing,
    unansweredGivenUp,
    acceptedGivenUp,
    declinedGivenUp,
    acceptedReplaced,  // B's request took A's place before A's end
    declinedReplaced,
    timedOut,
    failed,  // the bank declined A on screen
    // The bank declined A on screen, and the engine asks for B of its own accord right after, while
    // the repeat of A's failure may still come.
    failedThenAsked,
  };
  enum class Answer { none, accept, decline };
  const struct Case {
    const char* name;
    Before before;
    Answer answer;
    std::chrono::seconds answeredAt;  // into B's 30 s
    std::chrono::seconds after;       // into B's 30 s, when the end comes
    schema::StatusType status;
    const char* shown;      // what follows B's panel or its loading state; null: nothing
    bool shownIsA = false;  // what is shown is A's end
  } cases[] = {
      {"a success on an unanswered one", Before::nothing, Answer::none, 0s, 0s,
       schema::StatusType::ok, nullptr},
      {"a success on a declined one", Before::nothing, Answer::decline, 0s, 0s,
       schema::StatusType::ok, nullptr},
      {"a success on an accepted one", Before::nothing, Answer::accept, 0s, 0s,
       schema::StatusType::ok, "TransactionApproved"},
      // Its request reached us late (a busy or sleeping machine): the engine expired it already.
      {"a time-out with time left where nothing else can be", Before::nothing, Answer::none, 0s,
       10s, schema::StatusType::userConfirmationTimeout, "TransactionTimeout"},
      {"a time-out with time left right after a time-out was taken, which it may repeat",
       Before::timedOut, Answer::none, 0s, 0s, schema::StatusType::userConfirmationTimeout,
       nullptr},
      // The bank's cancel of the one on screen and a repeat of the failure taken cannot be told
      // apart: it is not shown declined, nor left answerable.
      {"a failure right after a failure was taken may repeat it or cancel the next",
       Before::failedThenAsked, Answer::none, 0s, 0s, schema::StatusType::userCancel,
       "TransactionConnectionLost"},
      // The next one was started once no repeat of the failure taken could come.
      {"a failure right after the next one's request is its, the last failure's repeats over",
       Before::failed, Answer::none, 0s, 0s, schema::StatusType::userCancel, "TransactionFailed"},
      {"a time-out with time left once the last one taken can no longer repeat", Before::timedOut,
       Answer::none, 0s, kEndTolerance, schema::StatusType::userConfirmationTimeout,
       "TransactionTimeout"},
      // Nothing else can have it: the engine's word holds.
      {"a time-out of an accepted one with time left", Before::nothing, Answer::accept, 0s, 10s,
       schema::StatusType::userConfirmationTimeout, "TransactionTimeout"},
      {"a time-out of one accepted in time, once its count-down is over", Before::nothing,
       Answer::accept, 1s, 30s, schema::StatusType::userConfirmationTimeout, "TransactionTimeout"},
      {"a time-out of one accepted in time while one given up on waits", Before::unansweredGivenUp,
       Answer::accept, 1s, 30s, schema::StatusType::userConfirmationTimeout, nullptr},
      {"a time-out of one accepted within the tolerance of its count-down's end", Before::nothing,
       Answer::accept, 30s - kEndTolerance, 30s, schema::StatusType::userConfirmationTimeout,
       "TransactionTimeout"},
      {"a time-out of one declined after its count-down", Before::nothing, Answer::decline, 31s,
       31s, schema::StatusType::userConfirmationTimeout, "TransactionTimeout"},
      {"a time-out of one answered late while one given up on is as likely",
       Before::unansweredGivenUp, Answer::accept, 29s, 30s,
       schema::StatusType::userConfirmationTimeout, nullptr},
      {"a time-out when the time is up", Before::nothing, Answer::none, 0s, 30s,
       schema::StatusType::userConfirmationTimeout, "TransactionTimeout"},
      // The one on screen is timed out once its time is up, whichever's the time-out is.
      {"a time-out when the time is up while one given up on waits", Before::unansweredGivenUp,
       Answer::none, 0s, 30s, schema::StatusType::userConfirmationTimeout, "TransactionTimeout"},
      {"a failure on an unanswered one", Before::nothing, Answer::none, 0s, 0s,
       schema::StatusType::userCancel, "TransactionFailed"},
      {"a failure on an accepted one where no declined one waits", Before::nothing, Answer::accept,
       0s, 5s, schema::StatusType::userCancel, "TransactionFailed"},
      // An answered one's end comes within its answer's round trip, which ends with its bound.
      {"a failure after a declined one was given up on at its bound is the accepted one's",
       Before::declinedGivenUp, Answer::accept, 0s, 5s, schema::StatusType::userCancel,
       "TransactionFailed"},
      {"a failure while an unanswered one given up on waits is its, not the accepted one's",
       Before::unansweredGivenUp, Answer::accept, 0s, 5s, schema::StatusType::userCancel, nullptr},
      {"the late time-out of one given up on", Before::unansweredGivenUp, Answer::none, 0s, 5s,
       schema::StatusType::userConfirmationTimeout, nullptr},
      {"the late failure of one given up on", Before::unansweredGivenUp, Answer::none, 0s, 5s,
       schema::StatusType::userCancel, nullptr},
      // Past its round trip nothing else can have it: shown as the late one's own.
      {"the late success of one accepted and given up on", Before::acceptedGivenUp, Answer::none,
       0s, 5s, schema::StatusType::ok, "TransactionApproved", true},
      // Its late success is still shown: either may be the bank's success, and the one on screen
      // waits for its own end, so that its decline is not taken for the other's.
      {"a success after both were accepted, once the overdue one's round trip is over",
       Before::acceptedGivenUp, Answer::accept, 0s, 5s, schema::StatusType::ok, nullptr},
      {"a success after both were accepted, once the overdue one's count-down is over",
       Before::acceptedGivenUp, Answer::accept, 11s, 11s, schema::StatusType::ok, nullptr},
      // Either may be the bank's success: the one on screen waits for its own end (or its grace).
      {"a success after both were accepted, the one before still awaited, leaves it waiting",
       Before::acceptedReplaced, Answer::accept, 0s, 5s, schema::StatusType::ok, nullptr},
      {"a failure after an accepted one was replaced may be either's: the unanswered one waits",
       Before::acceptedReplaced, Answer::none, 0s, 5s, schema::StatusType::userCancel, nullptr},
      // The engine ended the declined one when it replaced it: its end comes first.
      {"a failure after a declined one was replaced is its", Before::declinedReplaced, Answer::none,
       0s, 5s, schema::StatusType::userCancel, "TransactionFailed", true},
      // A time-out does not say what the customer decided: either may be its.
      {"a time-out after a declined one was replaced may be either's", Before::declinedReplaced,
       Answer::accept, 0s, 5s, schema::StatusType::userConfirmationTimeout, nullptr},
      {"a time-out once the unanswered one's time is up after a declined one was replaced is its",
       Before::declinedReplaced, Answer::none, 0s, 30s, schema::StatusType::userConfirmationTimeout,
       "TransactionTimeout"},
      {"a failure after the answer while the one given up on may still fail",
       Before::unansweredGivenUp, Answer::decline, 0s, 5s, schema::StatusType::userCancel, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeBloc({});
    control({{"command", "clearScripts"}});
    control({{"command", "clearRecords"}});
    journal_.clear();
    open(true);
    quint64 serialA = 0;
    if (c.before != Before::nothing) {
      // A, whose end never comes in time: given up on once its bound passed; or, for `timedOut`,
      // ended by the engine's time-out.
      banner(2, "A", 10);
      ASSERT_TRUE(waitFor("TransactionReceived(A,plain,10)"));
      serialA = bloc_->shownSerial();
      if (c.before == Before::acceptedReplaced || c.before == Before::declinedReplaced) {
        control({{"command", "scriptReply"}, {"requestId", 16}, {"hostile", "never"}});
        bloc_->add(c.before == Before::acceptedReplaced ? TmsEvent{AcceptTransaction{}}
                                                        : TmsEvent{DeclineTransaction{}});
        settle();
        clock_.advance(5s);
      } else if (c.before == Before::acceptedGivenUp || c.before == Before::declinedGivenUp) {
        control({{"command", "scriptReply"}, {"requestId", 16}, {"hostile", "never"}});
        bloc_->add(c.before == Before::acceptedGivenUp ? TmsEvent{AcceptTransaction{}}
                                                       : TmsEvent{DeclineTransaction{}});
        settle();
        clock_.advance(TmsBloc::kAnswerGrace);
        ASSERT_TRUE(waitFor("TransactionConnectionLost"));
      } else if (c.before == Before::timedOut || c.before == Before::failed ||
                 c.before == Before::failedThenAsked) {
        const bool timedOut = c.before == Before::timedOut;
        if (timedOut) clock_.advance(10s);
        auto end = std::make_shared<events::TransactionEndEventT>();
        end->status =
            timedOut ? schema::StatusType::userConfirmationTimeout : schema::StatusType::userCancel;
        api_->onReceive(end);
        settle();
        ASSERT_TRUE(waitForAdvancing(timedOut ? "TransactionTimeout" : "TransactionFailed"));
      } else {
        clock_.advance(10s + TmsBloc::kEndGrace);
        ASSERT_TRUE(waitFor("TransactionTimeout"));
      }
      const bool replaced =
          c.before == Before::acceptedReplaced || c.before == Before::declinedReplaced;
      if (!replaced) {
        bloc_->add(TransactionCompleted{});
        settle();
      }
      control({{"command", "clearScripts"}});
    }
    if (c.before == Before::acceptedReplaced || c.before == Before::declinedReplaced ||
        c.before == Before::failedThenAsked) {
      // The engine's request for B while A waits for its end, or right after A's.
      auto request = std::make_shared<events::DisplayConfirmationRequestEventT>();
      request->timeout = 30;
      request->text = "B";
      api_->onReceive(request);
      settle();
    } else {
      banner(2, "B", 30);
    }
    // A started B waits until no repeat of A's failure can come.
    ASSERT_TRUE(waitForAdvancing("TransactionReceived(B,plain,30)"));
    const quint64 serialB = bloc_->shownSerial();
    clock_.advance(c.answeredAt);
    if (c.answer != Answer::none) {
      control({{"command", "scriptReply"}, {"requestId", 16}, {"hostile", "never"}});
      bloc_->add(c.answer == Answer::accept ? TmsEvent{AcceptTransaction{}}
                                            : TmsEvent{DeclineTransaction{}});
      settle();
    }
    const std::string before = journal_.back();
    clock_.advance(c.after - c.answeredAt);
    auto end = std::make_shared<events::TransactionEndEventT>();
    end->status = c.status;
    api_->onReceive(end);
    settle();
    clock_.advance(TmsBloc::kResultDelay);
    settle();
    if (c.shownIsA && c.answer == Answer::none) {
      EXPECT_EQ(journal_.back(), before);
      EXPECT_EQ(bloc_->shownSerial(), serialB);
      control({{"command", "scriptReply"}, {"requestId", 16}, {"hostile", "never"}});
      bloc_->add(DeclineTransaction{});
      settle();
    }
    if (c.shown != nullptr) {
      ASSERT_TRUE(waitFor(c.shown)) << journal_.back();
      // A's result takes the place of B's panel, which comes back once it is closed; a lost
      // connection is no end of B's, which stays in flight for its own.
      const bool lost = std::string_view(c.shown) == "TransactionConnectionLost";
      EXPECT_EQ(bloc_->inFlight(), c.shownIsA || lost);
      EXPECT_EQ(bloc_->shownSerial(), c.shownIsA ? serialA : serialB);
    } else {
      EXPECT_EQ(journal_.back(), before);
      EXPECT_TRUE(bloc_->isInProgress());
    }
    control({{"command", "clearScripts"}});
    standinControl({{"command", "endTransaction"}});
    settle();
  }
}

// One answer per transaction: a second one, whichever button, is never sent.
TEST_F(TmsBlocTest, OneAnswerGoesOutWithTheRequestTextUnchanged) {
  open(true);
  const QString text = QStringLiteral("Zahlung: 12 € an \"Müller\" \\b fett \\b");
  banner(2, text, 30);
  ASSERT_TRUE(runUntil([&] { return bloc_->transactionText() == text; }));
  control({{"command", "scriptReply"}, {"requestId", 16}, {"hostile", "late"}});
  bloc_->add(DeclineTransaction{});
  bloc_->add(AcceptTransaction{});
  bloc_->add(DeclineTransaction{});
  settle();
  const std::string expected = text.toStdString();
  EXPECT_EQ(answers(), (std::vector<std::pair<int, std::string>>{{1, expected}}));
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "TransactionResponseLoading"), 1);
  control({{"command", "releaseHeld"}});
}

TEST_F(TmsBlocTest, AnEndWhileNoResultIsExpectedNeverLeavesTheCountBelowZero) {
  // No dashboard: the transaction is not started, and an end the engine sends is not shown.
  open(true);
  banner(2, "T", 30);
  ASSERT_TRUE(waitFor("TransactionReceived(T,plain,30)"));
  open(false);
  clock_.advance(30s);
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
  ASSERT_TRUE(waitForAdvancing("TransactionApproved"));
}

TEST_F(TmsBlocTest, RepeatedStatesOfOneKindAllReachTheListeners) {
  banner(0, "same message");
  banner(0, "same message");
  settle();
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "DisplayMessageReceived(same message)"),
            2);
}

TEST_F(TmsBlocTest, CloseLeavesTheEngineApiAndForgetsTheText) {
  open(true);
  banner(2, R"({"transactionid":"1","dataSummary_en":[]})", 30);
  ASSERT_TRUE(runUntil([&] { return journal_.size() == 1; }));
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

// Every wait is one timer that goes with its reason: an engine that replaces or repeats a day-long
// request again and again leaves one wait, for the bound of the one in flight, which still ends it.
TEST_F(TmsBlocTest, RequestsReplacedAndRepeatedLeaveOneWait) {
  open(true);
  banner(2, "R0", 86400);
  ASSERT_TRUE(waitFor("TransactionReceived(R0,plain,86400)"));
  const auto request = [this](const std::string& text, int timeout) {
    auto event = std::make_shared<events::DisplayConfirmationRequestEventT>();
    event->timeout = timeout;
    event->text = text;
    api_->onReceive(event);
  };
  for (int i = 1; i <= 20; ++i) {
    clock_.advance(1s);
    request("R" + std::to_string(i), 86400);
    // The same again with less time left: the panel counts it down.
    clock_.advance(1s);
    request("R" + std::to_string(i), 80000);
    settle();
  }
  ASSERT_TRUE(waitFor("TransactionReceived(R20,plain,80000)"));
  EXPECT_EQ(clock_.pendingCount(), 1u);
  // Its panel is timed out once the engine's time-out is overdue; the same wait then waits for
  // its bound.
  clock_.advance(80000s + kEndTolerance - 1ms);
  settle();
  EXPECT_EQ(journal_.back(), "TransactionReceived(R20,plain,80000)");
  clock_.advance(1ms);
  EXPECT_TRUE(waitFor("TransactionTimeout"));
  EXPECT_EQ(clock_.pendingCount(), 1u);
  clock_.advance(TmsBloc::kEndGrace - kEndTolerance);
  settle();
  EXPECT_EQ(clock_.pendingCount(), 0u);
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
