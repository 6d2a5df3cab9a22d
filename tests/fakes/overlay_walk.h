#pragma once
// Walking an overlay (popup, dialog, sheet, panel) with Tab and Shift+Tab as a keyboard user does:
// real key events to whatever holds the focus, checked after every press.

#include "fakes/focus_ring.h"

#include <QAccessible>
#include <QApplication>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <iostream>

namespace rododez::testing {

// A focused widget as a message names it: its class and what assistive technology calls it.
inline QString focusName(const QWidget* widget) {
  if (widget == nullptr) return QStringLiteral("nothing");
  QString name = QString::fromLatin1(widget->metaObject()->className());
  const QString called =
      widget->accessibleName().isEmpty() ? widget->objectName() : widget->accessibleName();
  if (!called.isEmpty()) name += QStringLiteral(" \"") + called + u'"';
  return name;
}

// The controls inside `overlay` that Tab reaches.
inline QList<QWidget*> tabStopsIn(const QWidget* overlay) {
  QList<QWidget*> stops;
  for (QWidget* widget : overlay->findChildren<QWidget*>()) {
    if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
        widget->focusProxy() == nullptr) {
      stops.append(widget);
    }
  }
  return stops;
}

// Presses Tab through a whole round of `overlay`'s controls and one step more, then Shift+Tab the
// same: the focus must start inside it, stay inside it after every press and reach each of its
// controls. Where a released Tab drops the focus (`dropsOnTabRelease`, the onboarding route), the
// focus is read between press and release, and nothing focused after the release is allowed.
// Prints the overlay's name and both walks.
inline ::testing::AssertionResult holdsTheKeyboard(QWidget* overlay, const QString& name,
                                                   bool dropsOnTabRelease = false) {
  const auto inside = [overlay](const QWidget* widget) {
    return widget != nullptr && (widget == overlay || overlay->isAncestorOf(widget));
  };
  if (overlay == nullptr) return ::testing::AssertionFailure() << name.toStdString() << ": none";
  QApplication::processEvents();
  if (!inside(QApplication::focusWidget())) {
    return ::testing::AssertionFailure() << name.toStdString() << " opened with the focus on "
                                         << focusName(QApplication::focusWidget()).toStdString();
  }
  const QList<QWidget*> stops = tabStopsIn(overlay);
  QStringList walks;
  for (const bool backwards : {false, true}) {
    const Qt::Key pressed = backwards ? Qt::Key_Backtab : Qt::Key_Tab;
    const Qt::KeyboardModifiers modifiers = backwards ? Qt::ShiftModifier : Qt::NoModifier;
    QStringList walk{focusName(QApplication::focusWidget())};
    QSet<QWidget*> seen;
    for (qsizetype i = 0; i <= stops.size(); ++i) {
      QWidget* receiver = QApplication::focusWidget();
      if (receiver == nullptr) receiver = overlay->window();
      QTest::keyPress(receiver, pressed, modifiers);
      QApplication::processEvents();
      QWidget* now = QApplication::focusWidget();
      walk << focusName(now);
      if (!inside(now)) {
        return ::testing::AssertionFailure()
               << name.toStdString() << ": " << (backwards ? "Shift+Tab" : "Tab")
               << " left it: " << walk.join(QStringLiteral(" -> ")).toStdString();
      }
      seen.insert(now);
      QTest::keyRelease(now, pressed, modifiers);
      QApplication::processEvents();
      now = QApplication::focusWidget();
      if (!inside(now) && !(dropsOnTabRelease && now == nullptr)) {
        return ::testing::AssertionFailure()
               << name.toStdString() << ": the release of " << (backwards ? "Shift+Tab" : "Tab")
               << " left it for " << focusName(now).toStdString();
      }
    }
    for (QWidget* stop : stops) {
      if (!seen.contains(stop)) {
        return ::testing::AssertionFailure()
               << name.toStdString() << ": " << (backwards ? "Shift+Tab" : "Tab")
               << " never reached " << focusName(stop).toStdString() << ": "
               << walk.join(QStringLiteral(" -> ")).toStdString();
      }
    }
    walks << walk.join(QStringLiteral(" -> "));
  }
  std::cout << "[ overlay  ] " << name.toStdString()
            << "\n             Tab:       " << walks.front().toStdString()
            << "\n             Shift+Tab: " << walks.back().toStdString() << std::endl;
  return ::testing::AssertionSuccess();
}

// An overlay that names where it starts (a dialog Return answers, the settings sheet) opens with
// the focus on that control, `control` by the name assistive technology reads, its ring shown
// however the overlay was opened: the customer sees where the next key acts.
inline ::testing::AssertionResult opensOnItsControl(QWidget* overlay, const QString& name,
                                                    const QString& control) {
  if (overlay == nullptr) return ::testing::AssertionFailure() << name.toStdString() << ": none";
  QWidget* focused = QApplication::focusWidget();
  if (focused == nullptr || focused == overlay || !overlay->isAncestorOf(focused)) {
    return ::testing::AssertionFailure()
           << name.toStdString() << " opened with the focus on " << focusName(focused).toStdString()
           << ", not on " << control.toStdString();
  }
  const QString read = QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name);
  if (read != control) {
    return ::testing::AssertionFailure()
           << name.toStdString() << " opened on \"" << read.toStdString() << "\", not on \""
           << control.toStdString() << "\"";
  }
  if (auto shown = showsFocus(focused); !shown) {
    return ::testing::AssertionFailure() << name.toStdString() << ": " << shown.message();
  }
  std::cout << "[ overlay  ] " << name.toStdString() << " opens on \"" << control.toStdString()
            << "\", its ring shown" << std::endl;
  return ::testing::AssertionSuccess();
}

}  // namespace rododez::testing
