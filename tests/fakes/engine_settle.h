#pragma once
// Waiting in screen tests that drive the stand-in engine: each round asks the engine for its state
// (so every reply it had queued is posted first), then runs the event loop and deferred deletes.

#include "fakes/standin_client.h"

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace rododez::testing {

inline void settleWithEngine() {
  for (int i = 0; i < 5; ++i) {
    standinControl({{"command", "engineState"}});
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

inline bool runUntilWithEngine(const std::function<bool()>& done) {
  for (int i = 0; i < 400 && !done(); ++i) settleWithEngine();
  return done();
}

// Like runUntilWithEngine, and moves `clock` (a platform::ManualClock) on by `step` after every
// round that did not bring `done`: for a wait that ends on a timer of the manual clock armed only
// once the engine's reply has come, whenever a loaded machine delivers it (the result delay after
// the engine's end). Moving the clock once before waiting misses a timer armed later.
template <typename ManualClock>
bool runUntilWithEngine(ManualClock& clock, typename ManualClock::Duration step,
                        const std::function<bool()>& done) {
  for (int i = 0; i < 400 && !done(); ++i) {
    settleWithEngine();
    if (!done()) clock.advance(step);
  }
  return done();
}

inline void clickAndSettle(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  settleWithEngine();
}

}  // namespace rododez::testing
