// The table of who may still take an engine end: what each kind of row takes on either side of its
// bound, which of several comes first, and how the rows change as requests, ends, logouts and
// starts come. Plain values, no engine and no timers.

#include "transactions/tms/state_management/end_candidates.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rododez::transactions::candidates {
namespace {

using namespace std::chrono_literals;
using Kind = CandidateKind;
using Result = bridge::TransactionResult;
using Taker = EndDecision::Taker;
using TimePoint = platform::Clock::TimePoint;

const TimePoint t0{std::chrono::hours(1)};
constexpr auto ok = bridge::RequestType::ok;
constexpr auto cancel = bridge::RequestType::cancel;

Candidate row(Kind kind, quint64 serial, std::optional<bridge::RequestType> answer = std::nullopt,
              TimePoint until = t0, QString text = {}) {
  return Candidate{.kind = kind, .serial = serial, .answer = answer, .until = until, .text = text};
}
Candidate repeatOf(quint64 serial, Result end, TimePoint until = t0,
                   std::optional<quint64> closedBefore = std::nullopt,
                   std::optional<quint64> takenOver = std::nullopt) {
  return Candidate{.kind = Kind::repeat,
                   .serial = serial,
                   .end = end,
                   .until = until,
                   .closedBefore = closedBefore,
                   .takenOver = takenOver};
}
Candidate unanswered(quint64 serial, TimePoint countdownEnd) {
  return Candidate{.kind = Kind::unanswered, .serial = serial, .countdownEnd = countdownEnd};
}
Candidate answered(quint64 serial, bridge::RequestType answer) {
  return Candidate{.kind = Kind::answered, .serial = serial, .answer = answer};
}
Candidate start(quint64 serial) { return Candidate{.kind = Kind::start, .serial = serial}; }

char letter(Claim claim) {
  switch (claim) {
    case Claim::none: return '-';
    case Claim::competes: return 'C';
    case Claim::late: return 'L';
  }
  return '?';
}

// ---- What each kind may take, on both sides of its bound

// `claims` reads, for success, failure and time-out in turn, what the row may take 1 ms before its
// `until`, at it, and 1 ms after: C competes, L only where no other may, - nothing.
struct KindCase {
  const char* name;
  Candidate candidate;
  const char* claims;
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class KindClaims : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindClaims, EachKindTakesItsEndsUntilItsBound) {
  const KindCase& c = GetParam();
  std::string seen;
  for (const Result end : {Result::success, Result::failure, Result::timeOut}) {
    for (const auto at : {-1ms, 0ms, 1ms}) {
      seen += letter(claim(c.candidate, end, c.candidate.until + at));
    }
  }
  EXPECT_EQ(seen, c.claims);
  // A lost connection ends nothing, whoever is asked.
  EXPECT_EQ(claim(c.candidate, Result::connectionLost, c.candidate.until - 1ms), Claim::none);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KindClaims,
    ::testing::Values(
        // In flight: as long as their flight, whatever `until` says.
        KindCase{"a start takes the engine's refusal, never a success", start(1), "---CCCCCC"},
        KindCase{"an unanswered payment takes a failure or a time-out", unanswered(1, t0),
                 "---CCCCCC"},
        KindCase{"an accepted payment takes any end", answered(1, ok), "CCCCCCCCC"},
        KindCase{"a declined payment takes no success", answered(1, cancel), "---CCCCCC"},
        // Given up on: the last moment included, as the engine's count includes it.
        KindCase{"given up on, unanswered, to its last moment", row(Kind::givenUp, 1), "---CC-CC-"},
        KindCase{"replaced unanswered, not at the moment it ended", row(Kind::replaced, 1),
                 "---C--C--"},
        KindCase{"replaced after a decline", row(Kind::replacedDeclined, 1, cancel), "---C--C--"},
        KindCase{"replaced after an acceptance", row(Kind::replacedAnswered, 1, ok), "C--C--C--"},
        KindCase{"replaced after a decline that came too late",
                 row(Kind::replacedAnswered, 1, cancel), "---C--C--"},
        KindCase{"asked anew, accepted", row(Kind::askedAnew, 1, ok), "C--C--C--"},
        KindCase{"asked anew, declined", row(Kind::askedAnew, 1, cancel), "---C--C--"},
        KindCase{"a late end, accepted: only where none other may", row(Kind::late, 1, ok),
                 "L--L--L--"},
        KindCase{"a late end, declined", row(Kind::late, 1, cancel), "---L--L--"},
        KindCase{"held for an ended session takes nothing", row(Kind::held, 1, ok), "---------"},
        KindCase{"the repeat of a success, to its last moment", repeatOf(1, Result::success),
                 "CC-------"},
        KindCase{"the repeat of a failure", repeatOf(1, Result::failure), "---CC----"},
        KindCase{"the repeat of a time-out", repeatOf(1, Result::timeOut), "------CC-"},
        KindCase{"a start given up on takes no end", row(Kind::refusedStart, 1), "---------"},
        KindCase{"an end tied to a start is no candidate itself", row(Kind::tiedToStart, 1),
                 "---------"},
        KindCase{"nor one tied to a start given up on", row(Kind::tiedToRefusedStart, 1),
                 "---------"}));

// How long each row stands: the payments' rows go when they no longer stand; a start given up on
// stands until its `until`, excluded.
TEST(EndCandidates, RowsStandUntilTheirBoundAndAgeAway) {
  EXPECT_TRUE(stands(row(Kind::givenUp, 1), t0));
  EXPECT_FALSE(stands(row(Kind::givenUp, 1), t0 + 1ms));
  EXPECT_TRUE(stands(repeatOf(1, Result::failure), t0));
  EXPECT_FALSE(stands(row(Kind::late, 1, ok), t0));
  EXPECT_FALSE(stands(row(Kind::held, 1, ok), t0));
  EXPECT_TRUE(stands(row(Kind::refusedStart, 1), t0 - 1ms));
  EXPECT_FALSE(stands(row(Kind::refusedStart, 1), t0));

  EndCandidates table;
  table.add(row(Kind::givenUp, 1, std::nullopt, t0 + 10s), t0);
  table.add(row(Kind::late, 2, ok, t0 + 20s), t0);
  table.age(t0 + 10s);
  EXPECT_EQ(table.rows().size(), 2U);
  table.age(t0 + 10s + 1ms);
  ASSERT_EQ(table.rows().size(), 1U);
  EXPECT_EQ(table.rows().front().serial, 2U);
  table.age(t0 + 20s);
  EXPECT_TRUE(table.rows().empty());
}

// ---- Who takes an end

struct DecisionCase {
  const char* name;
  std::vector<Candidate> rows;
  std::optional<Candidate> flight;
  Result end;
  TimePoint at;
  Taker taker;
  quint64 serial = 0;
  bool othersCould = false;
  bool startTie = false;
  bool mayBeCancel = false;
};

void PrintTo(const DecisionCase& c, std::ostream* out) { *out << c.name; }

class WhoTakes : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(WhoTakes, TheTableDecidesByKindAndOrder) {
  const DecisionCase& c = GetParam();
  EndCandidates table;
  for (const Candidate& kept : c.rows) table.add(kept, t0 - 1h);
  const EndDecision decision = table.whoTakes(c.flight, c.end, c.at);
  EXPECT_EQ(decision.taker, c.taker);
  if (c.taker != Taker::several || c.startTie) {
    EXPECT_EQ(decision.serial, c.serial);
  }
  EXPECT_EQ(decision.othersCould, c.othersCould);
  EXPECT_EQ(decision.startTie, c.startTie);
  EXPECT_EQ(decision.mayBeCancel, c.mayBeCancel);
}

const TimePoint soon = t0 + 30s;  // a row's bound later than the moments below

INSTANTIATE_TEST_SUITE_P(
    Table, WhoTakes,
    ::testing::Values(
        DecisionCase{"the one in flight alone takes its end",
                     {},
                     unanswered(5, t0 + 10s),
                     Result::failure,
                     t0,
                     Taker::inFlight,
                     5},
        DecisionCase{"a given-up payment that could have had it too: nobody",
                     {row(Kind::givenUp, 3, std::nullopt, soon)},
                     unanswered(5, t0 + 10s),
                     Result::failure,
                     t0,
                     Taker::several},
        DecisionCase{"a time-out once the count-down is over is the unanswered one's",
                     {row(Kind::givenUp, 3, std::nullopt, soon)},
                     unanswered(5, t0),
                     Result::timeOut,
                     t0,
                     Taker::inFlight,
                     5,
                     /*othersCould=*/true},
        DecisionCase{"a time-out 1 ms before it is over may be another's",
                     {row(Kind::givenUp, 3, std::nullopt, soon)},
                     unanswered(5, t0 + 1ms),
                     Result::timeOut,
                     t0,
                     Taker::several},
        DecisionCase{"a time-out over its time that none other could have",
                     {row(Kind::givenUp, 3, std::nullopt, t0 - 1ms)},
                     unanswered(5, t0),
                     Result::timeOut,
                     t0,
                     Taker::inFlight,
                     5},
        DecisionCase{"a success the accepted one in flight takes",
                     {row(Kind::givenUp, 3, std::nullopt, soon)},
                     answered(5, ok),
                     Result::success,
                     t0,
                     Taker::inFlight,
                     5},
        DecisionCase{"a success while a declined one is in flight: a late end",
                     {row(Kind::late, 3, ok, soon)},
                     answered(5, cancel),
                     Result::success,
                     t0,
                     Taker::payment,
                     3},
        DecisionCase{"a success while an accepted one is in flight may be the late one of an "
                     "accepted one given up on: nobody",
                     {row(Kind::late, 3, ok, soon)},
                     answered(5, ok),
                     Result::success,
                     t0,
                     Taker::several},
        DecisionCase{"the same once that late end is no longer shown: the one in flight's",
                     {row(Kind::late, 3, ok, t0)},
                     answered(5, ok),
                     Result::success,
                     t0,
                     Taker::inFlight,
                     5},
        DecisionCase{"the same for one accepted in a session a logout ended",
                     {row(Kind::held, 3, ok, soon)},
                     answered(5, ok),
                     Result::success,
                     t0,
                     Taker::several},
        DecisionCase{"a failure the accepted one in flight takes before a late end",
                     {row(Kind::late, 3, ok, soon), row(Kind::held, 4, ok, soon)},
                     answered(5, ok),
                     Result::failure,
                     t0,
                     Taker::inFlight,
                     5},
        DecisionCase{"a success of none declined and given up on is the accepted one's",
                     {row(Kind::late, 3, cancel, soon), row(Kind::held, 4, cancel, soon)},
                     answered(5, ok),
                     Result::success,
                     t0,
                     Taker::inFlight,
                     5},
        DecisionCase{"no repeat of a failure while an answered one is in flight",
                     {repeatOf(3, Result::failure, soon)},
                     answered(5, cancel),
                     Result::failure,
                     t0,
                     Taker::inFlight,
                     5},
        DecisionCase{"but the repeat of a time-out",
                     {repeatOf(3, Result::timeOut, soon)},
                     answered(5, cancel),
                     Result::timeOut,
                     t0,
                     Taker::several},
        DecisionCase{"a repeat of a failure against an unanswered one",
                     {repeatOf(3, Result::failure, soon, 5)},
                     unanswered(5, t0 + 10s),
                     Result::failure,
                     t0,
                     Taker::several},
        DecisionCase{"the same, its result closed before this one's request: maybe a cancel",
                     {repeatOf(3, Result::failure, soon, 4)},
                     unanswered(5, t0 + 10s),
                     Result::failure,
                     t0,
                     Taker::several,
                     0,
                     false,
                     false,
                     /*mayBeCancel=*/true},
        DecisionCase{"a repeat past its bound is nobody's",
                     {repeatOf(3, Result::failure, t0 - 1ms)},
                     std::nullopt,
                     Result::failure,
                     t0,
                     Taker::nobody},
        DecisionCase{"a repeat alone is dropped",
                     {repeatOf(3, Result::failure, soon)},
                     std::nullopt,
                     Result::failure,
                     t0,
                     Taker::repeat,
                     3},
        DecisionCase{"one declined and replaced takes the first failure",
                     {row(Kind::replacedDeclined, 3, cancel, soon)},
                     unanswered(5, t0 + 10s),
                     Result::failure,
                     t0,
                     Taker::payment,
                     3},
        DecisionCase{"also before a start",
                     {row(Kind::replacedDeclined, 3, cancel, soon)},
                     start(5),
                     Result::failure,
                     t0,
                     Taker::payment,
                     3},
        DecisionCase{"not a time-out",
                     {row(Kind::replacedDeclined, 3, cancel, soon)},
                     unanswered(5, t0 + 10s),
                     Result::timeOut,
                     t0,
                     Taker::several},
        DecisionCase{"not before another given up on",
                     {row(Kind::replacedDeclined, 3, cancel, soon),
                      row(Kind::givenUp, 4, std::nullopt, soon)},
                     unanswered(5, t0 + 10s),
                     Result::failure,
                     t0,
                     Taker::several},
        DecisionCase{"not once a later one took its end",
                     {row(Kind::replacedAnswered, 3, cancel, soon)},
                     unanswered(5, t0 + 10s),
                     Result::failure,
                     t0,
                     Taker::several},
        DecisionCase{"a start alone takes a failure as its refusal",
                     {},
                     start(5),
                     Result::failure,
                     t0,
                     Taker::start,
                     5},
        DecisionCase{"a success is no start's: none may have it",
                     {},
                     start(5),
                     Result::success,
                     t0,
                     Taker::nobody},
        DecisionCase{"a start and one given up on: the start waits with the tie",
                     {row(Kind::givenUp, 3, std::nullopt, soon)},
                     start(5),
                     Result::failure,
                     t0,
                     Taker::several,
                     3,
                     false,
                     /*startTie=*/true},
        DecisionCase{"a start and a late end that could be it: the start waits",
                     {row(Kind::late, 3, cancel, soon)},
                     start(5),
                     Result::failure,
                     t0,
                     Taker::startWaits,
                     3},
        DecisionCase{"a start and two late ends: its refusal",
                     {row(Kind::late, 3, cancel, soon), row(Kind::late, 4, ok, soon)},
                     start(5),
                     Result::failure,
                     t0,
                     Taker::start,
                     5},
        DecisionCase{"a late end that only one can have",
                     {row(Kind::late, 3, ok, soon), row(Kind::late, 4, cancel, soon)},
                     std::nullopt,
                     Result::success,
                     t0,
                     Taker::payment,
                     3},
        DecisionCase{"a late end that two can have is nobody's",
                     {row(Kind::late, 3, ok, soon), row(Kind::late, 4, cancel, soon)},
                     std::nullopt,
                     Result::failure,
                     t0,
                     Taker::nobody},
        DecisionCase{"a late end gives way to one that competes",
                     {row(Kind::late, 3, ok, soon), row(Kind::replaced, 4, std::nullopt, soon)},
                     std::nullopt,
                     Result::failure,
                     t0,
                     Taker::payment,
                     4},
        DecisionCase{"nothing at all", {}, std::nullopt, Result::timeOut, t0, Taker::nobody}));

// ---- How the rows change

std::vector<std::pair<Kind, quint64>> kinds(const EndCandidates& table) {
  std::vector<std::pair<Kind, quint64>> seen;
  for (const Candidate& kept : table.rows()) seen.emplace_back(kept.kind, kept.serial);
  return seen;
}

TEST(EndCandidates, APaymentThatTakesItsEndLeavesOnlyItsRepeat) {
  EndCandidates table;
  table.add(row(Kind::replacedAnswered, 3, ok, t0 + 60s), t0);
  table.add(row(Kind::late, 3, ok, t0 + 10min), t0);
  table.add(row(Kind::givenUp, 4, std::nullopt, t0 + 60s), t0);
  EXPECT_TRUE(table.shown(3, t0));
  EXPECT_TRUE(table.canTake(3));
  table.take(3, Result::success, t0 + 1s);
  EXPECT_EQ(kinds(table),
            (std::vector<std::pair<Kind, quint64>>{{Kind::repeat, 3}, {Kind::givenUp, 4}}));
  EXPECT_EQ(table.rows().front().until, t0 + 1s + kEndTolerance);
  EXPECT_FALSE(table.shown(3, t0 + 1s));
  EXPECT_FALSE(table.canTake(3));
  EXPECT_TRUE(table.canTake(4));
}

// The next payment starts only once no repeat of a failure taken can come: the bank's cancel of it
// right after its request could not be told from that repeat. A repeat row that stands longer (its
// own time-out may still come) is repeated no longer than `kEndTolerance` after its end.
TEST(EndCandidates, AFailureTakenMayBeRepeatedUntilTheToleranceAfterIt) {
  struct Taken {
    Result end;
    TimePoint at;
    TimePoint until;  // the repeat row's
  };
  const struct Case {
    const char* name;
    std::vector<Taken> taken;
    TimePoint now;
    std::optional<TimePoint> repeatsUntil;
  } cases[] = {
      {"a failure, at once", {{Result::failure, t0, t0 + kEndTolerance}}, t0, t0 + kEndTolerance},
      {"a failure, at the tolerance",
       {{Result::failure, t0, t0 + kEndTolerance}},
       t0 + kEndTolerance,
       t0 + kEndTolerance},
      {"a failure, past the tolerance",
       {{Result::failure, t0, t0 + kEndTolerance}},
       t0 + kEndTolerance + 1ms,
       std::nullopt},
      {"a success", {{Result::success, t0, t0 + kEndTolerance}}, t0, std::nullopt},
      {"a time-out", {{Result::timeOut, t0, t0 + kEndTolerance}}, t0, std::nullopt},
      {"a failure whose row stands till its count-down's end",
       {{Result::failure, t0, t0 + kAnswerGrace}},
       t0 + 1s,
       t0 + kEndTolerance},
      {"the same, past the tolerance",
       {{Result::failure, t0, t0 + kAnswerGrace}},
       t0 + kEndTolerance + 1ms,
       std::nullopt},
      {"two failures: the later one's",
       {{Result::failure, t0, t0 + kEndTolerance},
        {Result::failure, t0 + 1s, t0 + 1s + kEndTolerance}},
       t0 + 1s,
       t0 + 1s + kEndTolerance},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EndCandidates table;
    quint64 serial = 0;
    for (const Taken& taken : c.taken) {
      Candidate repeat = repeatOf(++serial, taken.end, taken.until);
      repeat.takenAt = taken.at;
      table.add(repeat, taken.at);
    }
    EXPECT_EQ(table.repeatsUntil(c.now), c.repeatsUntil);
  }
  // A payment's row that takes its failure leaves a repeat for that long.
  EndCandidates table;
  table.add(row(Kind::givenUp, 1, std::nullopt, t0 + 1min), t0);
  table.take(1, Result::failure, t0 + 1s);
  EXPECT_EQ(table.repeatsUntil(t0 + 1s), t0 + 1s + kEndTolerance);
}

TEST(EndCandidates, ARequestWithItsTextAsksAnewOrEndsWhatTheEngineMayStillHold) {
  EndCandidates table;
  table.add(row(Kind::givenUp, 1, std::nullopt, t0 + 1h, "Pay A"), t0);
  table.add(row(Kind::late, 2, ok, t0 + 10min, "Pay B"), t0);
  table.add(row(Kind::held, 3, cancel, t0 + 10min, "Pay C"), t0);
  // A replaced one's late row has no text: the engine ended it when it replaced it.
  table.add(row(Kind::late, 4, ok, t0 + 10min), t0);
  table.requestWithText("Pay A", t0 + 1s);
  EXPECT_EQ(table.rows().front().until, t0 + 1s + kAnswerGrace);
  table.requestWithText("Pay B", t0 + 2s);
  table.requestWithText("Pay C", t0 + 3s);
  table.requestWithText("", t0 + 3s);
  EXPECT_EQ(table.whoTakes(std::nullopt, Result::success, t0 + 4s).serial, 2U);
  EXPECT_EQ(table.whoTakes(std::nullopt, Result::success, t0 + 4s).taker, Taker::payment);
  EXPECT_EQ(table.whoTakes(std::nullopt, Result::failure, t0 + 4s).taker, Taker::several);
  // Asked anew again, it competes `kAnswerGrace` from the latest request, that moment excluded.
  table.requestWithText("Pay B", t0 + 30s);
  const TimePoint bound = t0 + 30s + kAnswerGrace;
  const auto askedB = std::ranges::find_if(table.rows(), [](const Candidate& kept) {
    return kept.kind == Kind::askedAnew && kept.serial == 2;
  });
  ASSERT_NE(askedB, table.rows().end());
  EXPECT_EQ(claim(*askedB, Result::success, bound - 1ms), Claim::competes);
  EXPECT_EQ(claim(*askedB, Result::success, bound), Claim::none);
  EXPECT_EQ(std::ranges::count_if(
                table.rows(), [](const Candidate& kept) { return kept.kind == Kind::askedAnew; }),
            2);
  // A given-up one's bound is never moved later.
  table.requestWithText("Pay A", t0 + 40s);
  EXPECT_EQ(table.rows().front().until, t0 + 1s + kAnswerGrace);
}

TEST(EndCandidates, TheOneDeclinedAndReplacedNoLongerComesFirstOnceOvertaken) {
  EndCandidates table;
  table.add(row(Kind::replacedDeclined, 3, cancel, t0 + 60s), t0);
  const Candidate flight = unanswered(5, t0 + 30s);
  EXPECT_EQ(table.whoTakes(flight, Result::failure, t0).taker, Taker::payment);
  table.overtaken();
  EXPECT_EQ(table.whoTakes(flight, Result::failure, t0).taker, Taker::several);
}

// The failure the declined one takes first, which the declined one in flight could have had too,
// then the same failure taken as the one in flight's own within the tolerance: the two may have
// been one end sent twice, so a failure until the bound of the one in flight may still be either's
// own, and a later payment does not take it alone. Past the tolerance, or another end, they were
// two ends.
TEST(EndCandidates, TwoFailuresThatMayBeOneSentTwiceLeaveOneOfTheirPaymentsToEnd) {
  EndCandidates table;
  table.add(row(Kind::replacedDeclined, 3, cancel, t0 + 60s), t0);
  const EndDecision first = table.whoTakes(answered(5, cancel), Result::failure, t0);
  ASSERT_EQ(first.taker, Taker::payment);
  EXPECT_EQ(first.serial, 3U);
  EXPECT_EQ(first.over, std::optional<quint64>{5});
  table.take(first.serial, Result::failure, t0, first.over);
  EXPECT_EQ(table.whoTakes(answered(5, cancel), Result::failure, t0 + 2s).taker, Taker::inFlight);
  table.ownTaken(5, Result::failure, t0 + 2s, t0 + 62s);
  EXPECT_EQ(table.whoTakes(answered(7, ok), Result::failure, t0 + 62s - 1ms).taker, Taker::several);
  EXPECT_EQ(table.whoTakes(answered(7, ok), Result::success, t0 + 10s).taker, Taker::inFlight);
  EXPECT_EQ(table.whoTakes(answered(7, ok), Result::failure, t0 + 62s).taker, Taker::inFlight);

  for (const auto& [end, at] :
       {std::pair{Result::failure, t0 + 2s + 1ms}, std::pair{Result::timeOut, t0 + 1s}}) {
    EndCandidates two;
    two.add(row(Kind::replacedDeclined, 3, cancel, t0 + 60s), t0);
    two.take(3, Result::failure, t0, 5);
    two.ownTaken(5, end, at, t0 + 62s);
    EXPECT_EQ(two.whoTakes(answered(7, ok), Result::failure, t0 + 10s).taker, Taker::inFlight);
  }
  // One taken first where the one in flight could not have had it is over it not.
  EndCandidates notOver;
  notOver.add(row(Kind::replacedDeclined, 3, cancel, t0 + 60s), t0);
  EXPECT_EQ(notOver.whoTakes(unanswered(5, t0 + 30s), Result::failure, t0).over, std::nullopt);
}

TEST(EndCandidates, ALogoutEndsTheLateEndsButNotWhatTheEngineHolds) {
  EndCandidates table;
  table.add(row(Kind::late, 2, ok, t0 + 10min, "Pay B"), t0);
  table.add(row(Kind::held, 3, ok, t0 + 10min, "Pay C"), t0);
  table.sessionEnded();
  EXPECT_EQ(kinds(table), (std::vector<std::pair<Kind, quint64>>{{Kind::held, 3}}));
  EXPECT_EQ(table.whoTakes(std::nullopt, Result::success, t0).taker, Taker::nobody);
}

TEST(EndCandidates, AHeldPaymentIsNoLongerHeldOnceAnEndItCouldHaveHadWasDropped) {
  // Dropped because none could have it: a held one that could, goes.
  EndCandidates none;
  none.add(row(Kind::held, 3, cancel, t0 + 10min, "Pay C"), t0);
  none.add(row(Kind::held, 4, ok, t0 + 10min, "Pay D"), t0);
  none.dropped(EndDecision{.taker = Taker::nobody}, Result::success, t0);
  EXPECT_EQ(kinds(none), (std::vector<std::pair<Kind, quint64>>{{Kind::held, 3}}));
  // A request with its text no longer asks it anew.
  none.requestWithText("Pay D", t0);
  EXPECT_EQ(kinds(none), (std::vector<std::pair<Kind, quint64>>{{Kind::held, 3}}));

  // Dropped because several could: a held one asked anew among them goes; one not, stays.
  EndCandidates several;
  several.add(row(Kind::held, 3, cancel, t0 + 10min, "Pay C"), t0);
  several.add(row(Kind::held, 4, ok, t0 + 10min, "Pay D"), t0);
  several.requestWithText("Pay C", t0);
  const Candidate flight = unanswered(5, t0 + 30s);
  const EndDecision decision = several.whoTakes(flight, Result::failure, t0 + 1s);
  ASSERT_EQ(decision.taker, Taker::several);
  several.dropped(decision, Result::failure, t0 + 1s);
  EXPECT_EQ(kinds(several),
            (std::vector<std::pair<Kind, quint64>>{{Kind::held, 4}, {Kind::askedAnew, 3}}));
}

TEST(EndCandidates, AStartGivenUpOnIsKeptTenMinutesPastWhatTheEngineHolds) {
  EndCandidates table;
  table.engineMayHold(t0 + 1h);
  table.startGivenUp(t0, /*pending=*/2);
  table.engineMayHold(std::nullopt);
  table.startGivenUp(t0 + 1s, /*pending=*/2);
  ASSERT_EQ(table.rows().size(), 2U);
  EXPECT_EQ(table.rows()[0].until, t0 + 1h + kRefusedStartKept);
  EXPECT_EQ(table.rows()[1].until, t0 + 1s + kRefusedStartKept);
  // Never more of them than the payments counted, the oldest going first.
  table.ageStarts(t0 + 2s, /*pending=*/1);
  ASSERT_EQ(table.rows().size(), 1U);
  EXPECT_EQ(table.rows()[0].until, t0 + 1s + kRefusedStartKept);
  table.ageStarts(t0 + 1s + kRefusedStartKept - 1ms, 1);
  EXPECT_TRUE(table.startsGivenUp());
  table.ageStarts(t0 + 1s + kRefusedStartKept, 1);
  EXPECT_FALSE(table.startsGivenUp());
}

TEST(EndCandidates, TheEndTiedToAStartGoesToThePaymentOnceItsRequestComes) {
  EndCandidates table;
  table.tieToStart(2, Result::timeOut);
  // A later tie of the same start replaces the first.
  table.tieToStart(3, Result::failure);
  const std::optional<Candidate> tie = table.startAnswered();
  ASSERT_TRUE(tie);
  EXPECT_EQ(tie->serial, 3U);
  EXPECT_EQ(tie->end, Result::failure);
  EXPECT_FALSE(table.startAnswered());
  EXPECT_TRUE(table.rows().empty());
}

// A start in flight with a tie may have been refused while the engine still held the payment whose
// end the tie may be: once it is given up on, the next start is tried again at once (once: the tie
// is then the start given up on's), and the request of the one tried again resolves the tie.
TEST(EndCandidates, AStartGivenUpOnWithATieIsTriedAgainOnceAndItsRequestResolvesTheTie) {
  EndCandidates table;
  EXPECT_FALSE(table.startTied());
  table.tieToStart(3, Result::failure);
  EXPECT_TRUE(table.startTied());
  table.startGivenUp(t0, /*pending=*/1);
  EXPECT_FALSE(table.startTied());
  const std::optional<Candidate> tie = table.startAnswered();
  ASSERT_TRUE(tie);
  EXPECT_EQ(tie->serial, 3U);
  EXPECT_EQ(tie->end, Result::failure);
  // The start's own tie comes before the one given up on's.
  table.tieToStart(4, Result::timeOut);
  table.startGivenUp(t0 + 1s, /*pending=*/1);
  table.tieToStart(5, Result::failure);
  EXPECT_EQ(table.startAnswered()->serial, 5U);
  EXPECT_EQ(table.startAnswered()->serial, 4U);
  EXPECT_FALSE(table.startAnswered());
}

// The start tried again for a tie is refused with an end the same payment may as well have had:
// that earns no more tries, or a payment still held would have its next start tried every bound.
TEST(EndCandidates, TheStartTriedAgainForATieIsNotTriedAgainForItsOwn) {
  EndCandidates table;
  table.tieToStart(3, Result::failure);
  table.startGivenUp(t0, /*pending=*/1);
  table.tieToStart(3, Result::failure);
  EXPECT_FALSE(table.startTied());
  // Its request resolves its own tie first.
  EXPECT_EQ(table.startAnswered()->kind, Kind::tiedToStart);
}

TEST(EndCandidates, TheTiesOfTheLastStartGivenUpOnAreResolvedByItsRequest) {
  EndCandidates table;
  // A start ties an end with payment 3, then is given up on; a second one too, with payment 4.
  table.tieToStart(3, Result::failure);
  table.startGivenUp(t0, /*pending=*/3);
  table.tieToStart(4, Result::timeOut);
  table.startGivenUp(t0 + 1s, /*pending=*/3);
  // Only the last start's tie stands; the first request takes the oldest start, which is not the
  // last: nothing is resolved yet.
  EXPECT_FALSE(table.refusedStartAnswered());
  const std::optional<Candidate> tie = table.refusedStartAnswered();
  ASSERT_TRUE(tie);
  EXPECT_EQ(tie->kind, Kind::tiedToRefusedStart);
  EXPECT_EQ(tie->serial, 4U);
  EXPECT_EQ(tie->end, Result::timeOut);
  EXPECT_TRUE(table.rows().empty());
}

// Only the last start's request resolves its ties: once it aged away they are never resolved, and
// the next start given up on replaces them.
TEST(EndCandidates, TheTiesOfAStartThatAgedAwayAreNeverResolved) {
  EndCandidates table;
  table.tieToStart(3, Result::failure);
  table.startGivenUp(t0, /*pending=*/1);
  table.ageStarts(t0 + kRefusedStartKept, 1);
  EXPECT_FALSE(table.startsGivenUp());
  EXPECT_FALSE(table.refusedStartAnswered());
  table.startGivenUp(t0 + kRefusedStartKept, 1);
  EXPECT_FALSE(table.refusedStartAnswered());
  EXPECT_TRUE(table.rows().empty());
}

}  // namespace
}  // namespace rododez::transactions::candidates
