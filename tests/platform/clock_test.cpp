#include "platform/clock.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>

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

}  // namespace
}  // namespace rododez::platform
