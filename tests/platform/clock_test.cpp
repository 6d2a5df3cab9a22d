#include "platform/clock.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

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

}  // namespace
}  // namespace rododez::platform
