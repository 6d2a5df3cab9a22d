#pragma once
// Walking a screen with the Tab key as a keyboard user does: real key events to whatever holds
// the focus, so the screen's own Tab handling decides where the focus goes.

#include <QApplication>
#include <QList>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace rododez::testing {

// The keys that press a button, as every button of the program answers them.
struct PressKey {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};
inline const PressKey kPressKeys[] = {{"Space", Qt::Key_Space, Qt::NoModifier},
                                      {"Return", Qt::Key_Return, Qt::NoModifier},
                                      {"Enter", Qt::Key_Enter, Qt::KeypadModifier}};

// The widgets the focus visits from `start` on, one Tab (Shift+Tab when `backwards`) at a time,
// until it comes back to `start` or `limit` presses are spent: `start` first, each widget once.
inline QList<QWidget*> tabCycle(QWidget* start, bool backwards = false, int limit = 40) {
  start->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  QList<QWidget*> visited{QApplication::focusWidget()};
  for (int i = 0; i < limit; ++i) {
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr) break;
    QTest::keyClick(focused, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                    backwards ? Qt::ShiftModifier : Qt::NoModifier);
    QApplication::processEvents();
    QWidget* now = QApplication::focusWidget();
    if (now == nullptr || now == start || visited.contains(now)) break;
    visited.append(now);
  }
  return visited;
}

// What a screen with secret fields promises the keyboard: Tab follows the order on the screen,
// from the first field each field and then its own show/hide toggle, one after the other (never a
// toggle of another field in between). The fields hold something, so their toggles show.
inline ::testing::AssertionResult eachFieldThenItsToggle(const QList<QWidget*>& fields,
                                                         const QList<QWidget*>& toggles) {
  const QList<QWidget*> cycle = tabCycle(fields.front());
  const auto name = [](const QWidget* widget) {
    return widget == nullptr ? QStringLiteral("nothing")
                             : QString::fromLatin1(widget->metaObject()->className()) +
                                   QLatin1Char(' ') + widget->accessibleName();
  };
  QStringList walk;
  for (const QWidget* widget : cycle) walk << name(widget);
  QList<QWidget*> expected;
  for (qsizetype i = 0; i < fields.size(); ++i) expected << fields[i] << toggles[i];
  for (qsizetype i = 0; i < expected.size(); ++i) {
    if (i >= cycle.size() || cycle[i] != expected[i]) {
      return ::testing::AssertionFailure()
             << "Tab stop " << i << " is not " << name(expected[i]).toStdString() << ": "
             << walk.join(QStringLiteral(" -> ")).toStdString();
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace rododez::testing
