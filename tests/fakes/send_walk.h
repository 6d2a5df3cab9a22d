#pragma once
// The walk over the controls that send a request: each pressed twice in every way a customer can
// press it twice, and what reached the engine or the server counted, one request per press; then,
// after the engine or the server refused a press, one more press sends once more and reaches the
// step it meant. The walk prints its table: every control it pressed, each way, what it counted,
// and why a way does not apply where it does not.

#include "fakes/event_loop.h"

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <vector>

namespace rododez::testing {

enum class Way {
  mouseTwice,
  returnTwice,
  spaceTwice,
  clickThenReturnInField,
  returnTwiceInField,
  againWhileHeld,  // a press, the answer held, a press again
};
inline constexpr Way kWays[] = {Way::mouseTwice,         Way::returnTwice,
                                Way::spaceTwice,         Way::clickThenReturnInField,
                                Way::returnTwiceInField, Way::againWhileHeld};

inline const char* wayName(Way way) {
  switch (way) {
    case Way::mouseTwice: return "mouse twice";
    case Way::returnTwice: return "Return twice";
    case Way::spaceTwice: return "Space twice";
    case Way::clickThenReturnInField: return "a click, then Return in its field";
    case Way::returnTwiceInField: return "Return twice in its field";
    case Way::againWhileHeld: return "a press, the answer held, a press again";
  }
  return "";
}

// A control to press, and the field whose Return sends what it sends (none: no such field).
struct Pressable {
  QPointer<QWidget> control;
  QPointer<QWidget> field;
};

// One control that sends a request, as the walk reaches, presses and counts it.
struct SendingControl {
  QString screen;
  QString control;
  // Brings its screen with the fields filled, ready for a press.
  std::function<Pressable()> reach;
  // How many requests of this control's kind have left so far (at the engine or the server).
  std::function<long()> sent;
  // What reached the engine or the server lately, for a failure's message (may be empty).
  std::function<QString()> describe;
  // Holds the answer to the next request a press sends; `held` says one is held; `release` lets
  // it go.
  std::function<void()> hold;
  std::function<bool()> held;
  std::function<void()> release;
  // Waits until the screen shows what the request brought.
  std::function<bool()> carriedOut;
  // The engine or server refuses the next press: `refuse` arms it, `refused` waits until the
  // screen tells it, `readyAgain` does what the customer does next (closes the message, fills the
  // fields again) and gives the control. Without `refuse`, `noRefusal` says why none applies.
  std::function<void()> refuse;
  std::function<bool()> refused;
  std::function<Pressable()> readyAgain;
  QString noRefusal;
  // In place of reaching the control, arming the refusal and clicking it: the press the engine or
  // server refuses, where a press is no click (a code's last digit).
  std::function<void()> pressRefused;
};

// Walks controls on one program: `clock` is the one its tap locks run on, `settle` lets what the
// presses set going run (and the engine's answers come) without passing a held answer.
template <typename ManualClock>
class SendWalk {
 public:
  SendWalk(ManualClock& clock, std::function<void()> settle)
      : clock_(clock), settle_(std::move(settle)) {}

  // Presses the control every way that applies and after a refusal; a failure names the control
  // and the way.
  void walk(const SendingControl& c) {
    // What applies is read from the control as the first way reaches it.
    std::optional<bool> keyboard;
    std::optional<bool> withField;
    for (const Way way : kWays) {
      SCOPED_TRACE(c.screen.toStdString() + ": " + c.control.toStdString() + ": " + wayName(way));
      if (keyboard && withField) {
        if (const auto why = notApplying(way, *keyboard, *withField)) {
          note(c, wayName(way), QStringLiteral("n/a: ") + *why);
          continue;
        }
      }
      const Pressable target = c.reach();
      if (target.control.isNull()) {
        ADD_FAILURE() << "the control was not reached";
        note(c, wayName(way), QStringLiteral("NOT REACHED"));
        continue;
      }
      if (!keyboard) {
        keyboard = (target.control->focusPolicy() & Qt::TabFocus) != 0;
        withField = !target.field.isNull();
        if (const auto why = notApplying(way, *keyboard, *withField)) {
          note(c, wayName(way), QStringLiteral("n/a: ") + *why);
          continue;
        }
      }
      // What the way to the control sent has reached the engine or the server.
      settle_();
      const long before = c.sent();
      c.hold();
      QString again;
      pressTwice(way, target, c, again);
      settle_();
      EXPECT_TRUE(waitFor(c.held)) << "no request went out";
      settle_();
      const long onItsWay = c.sent() - before;
      EXPECT_LE(onItsWay, 1) << "while the first is on its way" << described(c);
      c.release();
      EXPECT_TRUE(c.carriedOut()) << "the request was not carried out";
      settle_();
      const long total = c.sent() - before;
      EXPECT_EQ(total, 1) << "requests sent" << described(c);
      note(c, wayName(way), QString::number(total) + (again.isEmpty() ? QString() : again));
    }
    afterRefusal(c);
  }

  // Only the press after a refusal.
  void afterRefusal(const SendingControl& c) {
    SCOPED_TRACE(c.screen.toStdString() + ": " + c.control.toStdString() + ": after a refusal");
    if (!c.refuse && !c.pressRefused) {
      note(c, "after a refusal", QStringLiteral("n/a: ") + c.noRefusal);
      return;
    }
    long before = 0;
    if (c.pressRefused) {
      // Its way to the control sends nothing of the control's kind.
      before = c.sent();
      c.pressRefused();
    } else {
      const Pressable first = c.reach();
      ASSERT_FALSE(first.control.isNull()) << "the control was not reached";
      settle_();
      before = c.sent();
      c.refuse();
      press(first.control, Qt::Key_unknown);
    }
    EXPECT_TRUE(c.refused()) << "the refusal was not shown";
    settle_();
    const long refusedOnce = c.sent() - before;
    EXPECT_EQ(refusedOnce, 1) << "requests sent by the refused press" << described(c);
    const Pressable again = c.readyAgain();
    ASSERT_FALSE(again.control.isNull()) << "the control is not there to press again";
    press(again.control, Qt::Key_unknown);
    EXPECT_TRUE(c.carriedOut()) << "the press after the refusal did not reach its step";
    settle_();
    const long total = c.sent() - before;
    EXPECT_EQ(total, 2) << "requests sent by the refused press and the one after it"
                        << described(c);
    note(c, "after a refusal, once more",
         QString::number(refusedOnce) + QStringLiteral(" + ") +
             QString::number(total - refusedOnce) + QStringLiteral(", reached its step"));
  }

  // A line of the table for a control the walk's caller pressed itself.
  void note(const QString& screen, const QString& control, const QString& way,
            const QString& outcome) {
    lines_.push_back(Line{screen, control, way, outcome});
  }

  // The walk's table, one line per control and way.
  void print(const char* title) const {
    std::cout << "[ send walk ] " << title << "\n";
    for (const auto& line : lines_) {
      std::cout << "              " << line.screen.toStdString() << " | "
                << line.control.toStdString() << " | " << line.way.toStdString() << " | "
                << line.outcome.toStdString() << "\n";
    }
    std::cout << std::flush;
  }

 private:
  struct Line {
    QString screen;
    QString control;
    QString way;
    QString outcome;
  };

  static std::optional<QString> notApplying(Way way, bool keyboard, bool withField) {
    switch (way) {
      case Way::returnTwice:
      case Way::spaceTwice:
        if (!keyboard) return QStringLiteral("takes no keyboard focus");
        return std::nullopt;
      case Way::clickThenReturnInField:
      case Way::returnTwiceInField:
        if (!withField) return QStringLiteral("no field");
        return std::nullopt;
      default: return std::nullopt;
    }
  }

  // One press past the control's tap lock: a press the lock swallowed would prove nothing. The
  // key goes to the control itself, also when a view now covers it.
  void press(QWidget* widget, Qt::Key key) {
    clock_.advance(std::chrono::seconds(1));
    if (key == Qt::Key_unknown) {
      QTest::mouseClick(widget, Qt::LeftButton);
    } else {
      QTest::keyClick(widget, key);
    }
  }

  void pressTwice(Way way, const Pressable& target, const SendingControl& c, QString& again) {
    const QPointer<QWidget> control = target.control;
    const QPointer<QWidget> field = target.field;
    const auto pressIfThere = [this](const QPointer<QWidget>& widget, Qt::Key key) {
      if (!widget.isNull()) press(widget, key);
    };
    switch (way) {
      case Way::mouseTwice:
        pressIfThere(control, Qt::Key_unknown);
        pressIfThere(control, Qt::Key_unknown);
        return;
      case Way::returnTwice:
        pressIfThere(control, Qt::Key_Return);
        pressIfThere(control, Qt::Key_Return);
        return;
      case Way::spaceTwice:
        pressIfThere(control, Qt::Key_Space);
        pressIfThere(control, Qt::Key_Space);
        return;
      case Way::clickThenReturnInField:
        pressIfThere(control, Qt::Key_unknown);
        pressIfThere(field, Qt::Key_Return);
        return;
      case Way::returnTwiceInField:
        pressIfThere(field, Qt::Key_Return);
        pressIfThere(field, Qt::Key_Return);
        return;
      case Way::againWhileHeld:
        pressIfThere(control, Qt::Key_unknown);
        settle_();
        waitFor(c.held);
        settle_();
        if (!control.isNull()) {
          // Everything the customer can press there: the control, Return and Space on it and in
          // its field, and Return on whatever holds the focus now.
          press(control, Qt::Key_unknown);
          press(control, Qt::Key_Return);
          press(control, Qt::Key_Space);
          pressIfThere(field, Qt::Key_Return);
          again = QStringLiteral(" (pressed again: mouse, Return, Space");
          again += field.isNull() ? QStringLiteral(")") : QStringLiteral(", Return in its field)");
        } else {
          again = QStringLiteral(" (control gone; Return and Space on ");
          again += focusName();
          again += QStringLiteral(")");
        }
        if (QWidget* focused = QApplication::focusWidget()) {
          clock_.advance(std::chrono::seconds(1));
          QTest::keyClick(focused, Qt::Key_Return);
          if (QWidget* still = QApplication::focusWidget()) QTest::keyClick(still, Qt::Key_Space);
        }
        return;
    }
  }

  static std::string described(const SendingControl& c) {
    return c.describe ? "; lately: " + c.describe().toStdString() : std::string();
  }

  static QString focusName() {
    const QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr) return QStringLiteral("nothing focused");
    QString name = QString::fromLatin1(focused->metaObject()->className());
    if (!focused->accessibleName().isEmpty())
      name += QStringLiteral(" ") + focused->accessibleName();
    return name;
  }

  static bool waitFor(const std::function<bool()>& condition) { return runUntil(condition); }

  void note(const SendingControl& c, const QString& way, const QString& outcome) {
    lines_.push_back(Line{c.screen, c.control, way, outcome});
  }

  ManualClock& clock_;
  std::function<void()> settle_;
  std::vector<Line> lines_;
};

}  // namespace rododez::testing
