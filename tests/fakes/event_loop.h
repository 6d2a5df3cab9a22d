#pragma once
// Waiting on the Qt event loop in tests: no sleeps, a generous deadline, and a way to run a
// coroutine to its end.

#include <QCoreApplication>
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace rododez::testing {

// Runs the event loop until `done` holds or the deadline passes; gives `done()`.
inline bool runUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return done();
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
