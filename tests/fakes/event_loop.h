#pragma once
// Waiting on the Qt event loop in tests: no sleeps, a generous deadline, and a way to run a
// coroutine to its end.

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

// The build's factor for the time real work takes in this tree (tests/CMakeLists.txt): 1, more in
// a sanitized tree, whose programs run several times slower.
#ifndef RODODEZ_TEST_TIME_FACTOR
#define RODODEZ_TEST_TIME_FACTOR 1
#endif

namespace rododez::testing {

// A bound for real work (the engine, a fake server, a page read) measured in the normal tree, for
// this tree: times the tree's factor, the same factor as the tree's program time-outs.
constexpr std::chrono::milliseconds scaledWait(std::chrono::milliseconds normalTree) {
  return normalTree * RODODEZ_TEST_TIME_FACTOR;
}

// How long a wait may take before the test counts what it waits for as hung. A wait only ends a
// test that would otherwise hang, so it is generous.
inline constexpr std::chrono::milliseconds kWaitLimit = scaledWait(std::chrono::seconds(15));

// Runs the event loop until `done` holds or the deadline passes; gives `done()`. The loop sleeps
// while nothing happens: a test waiting on another thread (the stand-in engine, a fake server)
// leaves it the processor instead of spinning, which on a small machine running several test
// programs at once starved the very threads being waited for. The tick wakes it to look at
// `done` when what it waits for changes without an event on this thread.
inline bool runUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = kWaitLimit,
                     const std::function<void()>& betweenTurns = {}) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.start(std::chrono::milliseconds(1));
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (betweenTurns && !done()) betweenTurns();
  }
  return done();
}

// Runs the event loop until `done` holds, moving `clock` (a platform::ManualClock) on by `step`
// after every turn that did not bring it. For a wait that ends on a timer of the manual clock which
// is armed only after something the test cannot time (a reply from another thread, a queued
// call): a clock moved once before the wait misses a timer armed after the move, which then never
// comes due. Turns come at least every millisecond, often faster: the step is kept small against
// the count-downs and time-outs the test does not mean to end meanwhile.
template <typename ManualClock>
bool runUntilAdvancing(ManualClock& clock, typename ManualClock::Duration step,
                       const std::function<bool()>& done,
                       std::chrono::milliseconds limit = kWaitLimit) {
  return runUntil(done, limit, [&clock, step] { clock.advance(step); });
}

// Lets queued deliveries (stream values, posted calls) run.
inline void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Runs a task to its end on the event loop and gives its value.
template <typename T>
T await(QCoro::Task<T> task) {
  std::optional<T> result;
  auto runner = [&]() -> QCoro::Task<void> { result = co_await task; };
  auto running = runner();
  runUntil([&] { return result.has_value(); });
  return std::move(*result);
}

}  // namespace rododez::testing
