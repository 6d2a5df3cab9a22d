#include "platform/clock.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fakes/event_loop.h"

namespace rododez::platform {
namespace {

using namespace std::chrono_literals;

QStringList* warnings = nullptr;

void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg && warnings != nullptr) warnings->append(message);
}

// A wait longer than a Qt timer's int milliseconds (about 24.9 days) is still a wait: neither
// refused as a negative interval nor run at once.
TEST(SystemClock, AWaitOfThirtyDaysIsArmedAndDoesNotRunEarly) {
  QStringList seen;
  warnings = &seen;
  const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
  bool ranLong = false;
  bool ranShort = false;
  Clock::system().runAfter(std::chrono::hours(24 * 30), [&] { ranLong = true; });
  Clock::system().runAfter(1ms, [&] { ranShort = true; });
  EXPECT_TRUE(rododez::testing::runUntil([&] { return ranShort; }));
  rododez::testing::settle();
  qInstallMessageHandler(previous);
  warnings = nullptr;
  EXPECT_FALSE(ranLong);
  EXPECT_TRUE(seen.isEmpty()) << seen.join(QLatin1Char('\n')).toStdString();
}

// A cancelled wait never runs, on a real clock too, and the others still run.
TEST(SystemClock, ACancelledWaitNeverRuns) {
  bool ranCancelled = false;
  bool ranKept = false;
  const Clock::WaitId cancelled = Clock::system().runAfter(1ms, [&] { ranCancelled = true; });
  Clock::system().runAfter(5ms, [&] { ranKept = true; });
  Clock::system().cancel(cancelled);
  EXPECT_TRUE(rododez::testing::runUntil([&] { return ranKept; }));
  rododez::testing::settle();
  EXPECT_FALSE(ranCancelled);
}

// A manual clock forgets a cancelled wait: moving past it runs nothing, and the next due moment is
// that of the wait still armed. Cancelling a wait that ran, or twice, changes nothing.
TEST(ManualClock, ACancelledWaitIsForgotten) {
  ManualClock clock;
  const ManualClock::TimePoint start = clock.now();
  std::string ran;
  const Clock::WaitId first = clock.runAfter(1s, [&] { ran += "first "; });
  const Clock::WaitId second = clock.runAfter(2s, [&] { ran += "second "; });
  clock.runAfter(3s, [&] { ran += "third "; });
  clock.cancel(first);
  EXPECT_EQ(clock.nextDue(), start + 2s);
  clock.advance(2s);
  EXPECT_EQ(ran, "second ");
  clock.cancel(second);
  clock.cancel(first);
  EXPECT_EQ(clock.nextDue(), start + 3s);
  clock.advance(1s);
  EXPECT_EQ(ran, "second third ");
  EXPECT_EQ(clock.nextDue(), std::nullopt);
}

// Many waits on the program's own clock, of the lengths its result delay and short bounds have, all
// armed at once: none runs before its due time by the clock's `now()`. A coarse Qt timer (Qt's
// default) ran a 500 ms wait up to 25 ms early, and a caller that found its moment not yet passed
// waited for good.
TEST(SystemClock, NoWaitRunsBeforeItsDueTime) {
  const Clock& clock = Clock::system();
  struct Ran {
    Clock::TimePoint due;
    Clock::TimePoint at;
  };
  std::vector<Ran> ran;
  constexpr int kWaits = 60;
  for (int i = 0; i < kWaits; ++i) {
    // 20 to 610 ms, and some of a fraction of a millisecond more, which a Qt timer's whole
    // milliseconds would round away.
    const Clock::Duration delay = std::chrono::milliseconds(20 + 10 * i) +
                                  (i % 3 == 0 ? std::chrono::microseconds(700) : Clock::Duration{});
    const Clock::TimePoint due = clock.now() + delay;
    clock.runAfter(delay, [&ran, &clock, due] { ran.push_back({due, clock.now()}); });
  }
  ASSERT_TRUE(rododez::testing::runUntil([&] { return ran.size() == kWaits; }));
  for (const Ran& wait : ran) {
    EXPECT_GE(wait.at, wait.due)
        << "ran " << std::chrono::duration<double, std::milli>(wait.due - wait.at).count()
        << " ms early";
  }
}

// The manual clock's timers with jitter: stepping to each wake time (as the tests' drivers do, as
// real time passes), no wait runs before its due time, each runs within the bound of its delay
// after it, and over a few seeds the waits due together run in either order.
TEST(ManualClock, WithJitterNoWaitRunsEarlyEachRunsWithinItsBoundAndTiesRunEitherWay) {
  const Clock::Duration delays[] = {Clock::Duration::zero(), 1ms, 3ms, 500ms, 1s, 5s, 60s, 10min};
  std::set<std::string> tieOrders;
  int earlyWakes = 0;
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    ManualClock clock(ManualClock::Jitter{.seed = seed});
    const ManualClock::TimePoint start = clock.now();
    std::vector<std::pair<Clock::TimePoint, Clock::TimePoint>> ran;  // due, ran at
    std::string tie;
    for (const Clock::Duration delay : delays) {
      clock.runAfter(delay, [&, due = start + delay] { ran.emplace_back(due, clock.now()); });
    }
    clock.runAfter(2s, [&] { tie += "a"; });
    clock.runAfter(2s, [&] { tie += "b"; });
    for (int steps = 0; steps < 10'000; ++steps) {
      const std::optional<Clock::TimePoint> next = clock.nextDue();
      if (!next) break;
      const std::size_t before = ran.size() + tie.size();
      clock.set(std::max(*next, clock.now()));
      if (ran.size() + tie.size() == before) ++earlyWakes;  // woke early, armed again
    }
    ASSERT_EQ(ran.size(), std::size(delays)) << "seed " << seed;
    for (const auto& [due, at] : ran) {
      EXPECT_GE(at, due) << "seed " << seed;
      EXPECT_LE(at, due + clock.latestBy(due - start)) << "seed " << seed;
    }
    tieOrders.insert(tie);
  }
  EXPECT_EQ(tieOrders, (std::set<std::string>{"ab", "ba"}));
  EXPECT_GT(earlyWakes, 0) << "no timer woke early: the jitter draws no early wake-ups";
}

// A moment the test moves the clock to runs what is due by then, with jitter too; a wait due by a
// moment but woken later still counts as due by it (`waitsDueBy`), so a test can let every wait due
// by a moment run before it looks.
TEST(ManualClock, AWaitDueByAMomentIsKnownUntilItRuns) {
  ManualClock clock(ManualClock::Jitter{.seed = 7});
  const ManualClock::TimePoint due = clock.now() + 500ms;
  bool ran = false;
  clock.runAfter(500ms, [&] { ran = true; });
  EXPECT_FALSE(clock.waitsDueBy(due - 1ms));
  EXPECT_TRUE(clock.waitsDueBy(due));
  clock.set(due - 1ms);
  EXPECT_FALSE(ran);
  while (clock.waitsDueBy(due)) clock.set(std::max(*clock.nextDue(), clock.now()));
  EXPECT_TRUE(ran);
  EXPECT_GE(clock.now(), due);
  EXPECT_LE(clock.now(), due + clock.latestBy(500ms));
}

// A wait that cancels another, or arms a new one, from its callback: the cancelled one never runs,
// the new one runs in its turn.
TEST(ManualClock, ACallbackMayCancelAndArmWaits) {
  ManualClock clock;
  std::string ran;
  Clock::WaitId second = 0;
  clock.runAfter(1s, [&] {
    ran += "first ";
    clock.cancel(second);
    clock.runAfter(1s, [&] { ran += "armed "; });
  });
  second = clock.runAfter(1s, [&] { ran += "second "; });
  clock.advance(1s);
  EXPECT_EQ(ran, "first ");
  clock.advance(1s);
  EXPECT_EQ(ran, "first armed ");
  EXPECT_EQ(clock.pendingCount(), 0U);
}

}  // namespace
}  // namespace rododez::platform
