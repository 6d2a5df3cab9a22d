// The keyboard and the navigator's overlays: whatever an overlay is, while it lies on top, Tab and
// Shift+Tab go round its own controls, no key reaches a control of the routes it covers, and when
// it goes the focus returns to what held it when it came. So too for a view laid over the whole
// navigator from outside (the offline view). A route that a change brings on top starts with the
// focus where it puts it itself, never on its first control.

#include "framework/route/navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace rododez::framework {
namespace {

// A route with a column of controls; each button counts its presses.
class Column : public QWidget {
 public:
  explicit Column(const QStringList& buttons, bool field = false) {
    auto* layout = new QVBoxLayout(this);
    if (field) {
      field_ = new QLineEdit;
      field_->setObjectName(QStringLiteral("field"));
      layout->addWidget(field_);
    }
    for (const QString& label : buttons) {
      auto* button = new QPushButton(label);
      button->setObjectName(label);
      button->setFocusPolicy(Qt::StrongFocus);
      QObject::connect(button, &QPushButton::clicked, button, [this] { ++presses_; });
      layout->addWidget(button);
      buttons_.append(button);
    }
    layout->addStretch();
  }
  QPushButton* button(int index) const { return buttons_.at(index); }
  QLineEdit* field() const { return field_; }
  int presses() const { return presses_; }

 private:
  QList<QPushButton*> buttons_;
  QLineEdit* field_ = nullptr;
  int presses_ = 0;
};

QString nameOf(const QWidget* widget) {
  return widget == nullptr ? QStringLiteral("nothing") : widget->objectName();
}

// A page as the screens build them: a header's icon first, then an input that takes the focus
// when the page is first shown (when it opens for typing), then a button.
class FormPage : public QWidget {
 public:
  FormPage(const QString& name, bool opensForTyping) : opensForTyping_(opensForTyping) {
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    header_ = new QPushButton(QStringLiteral("gear"));
    header_->setObjectName(name + QStringLiteral(" gear"));
    header_->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(header_, &QPushButton::clicked, header_, [this] { ++headerPresses_; });
    field_ = new QLineEdit;
    field_->setObjectName(name + QStringLiteral(" field"));
    layout->addWidget(header_);
    layout->addWidget(field_);
    layout->addStretch();
  }
  QLineEdit* field() const { return field_; }
  int headerPresses() const { return headerPresses_; }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (std::exchange(opensForTyping_, false)) field_->setFocus(Qt::OtherFocusReason);
  }

 private:
  bool opensForTyping_;
  QPushButton* header_ = nullptr;
  QLineEdit* field_ = nullptr;
  int headerPresses_ = 0;
};

class NavigatorFocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    navigator_ = new Navigator;
    navigator_->setTransitionDuration(0);
    layout->addWidget(navigator_);
    window_->resize(300, 400);
    page_ = new Column({"back", "next"}, /*field=*/true);
    navigator_->push(page_, QStringLiteral("Page"));
    window_->show();
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    page_->button(1)->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), page_->button(1));
  }

  // Sends a key to whatever takes keys now: the focused control, or the window.
  void key(Qt::Key pressed, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused != nullptr ? focused : window_.get(), pressed, modifiers);
    QApplication::processEvents();
  }

  // Presses Tab (or Shift+Tab) `count` times; the names of the widgets focused after each.
  std::string walk(int count, bool backwards) {
    QStringList names;
    for (int i = 0; i < count; ++i) {
      key(backwards ? Qt::Key_Backtab : Qt::Key_Tab,
          backwards ? Qt::ShiftModifier : Qt::NoModifier);
      names << nameOf(QApplication::focusWidget());
    }
    return names.join(u' ').toStdString();
  }

  std::unique_ptr<QWidget> window_;
  Navigator* navigator_ = nullptr;
  Column* page_ = nullptr;
};

TEST_F(NavigatorFocusTest, TabAndShiftTabGoRoundTheOverlayOnTopAndNeverReachThePageBelow) {
  struct Case {
    const char* what;
    bool backwards;
    const char* expected;
  };
  const Case cases[] = {
      {"Tab", false, "ok cancel help ok cancel help ok"},
      {"Shift+Tab", true, "help cancel ok help cancel ok help"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* overlay = new Column({"ok", "cancel", "help"});
    overlay->setObjectName(QStringLiteral("overlay"));
    navigator_->push(overlay, QString(), Transition::None, /*overlay=*/true);
    // The overlay holds the focus itself as it comes, not the page's button below it.
    EXPECT_EQ(QApplication::focusWidget(), overlay);
    EXPECT_EQ(walk(7, c.backwards), c.expected);
    navigator_->pop();
    EXPECT_EQ(QApplication::focusWidget(), page_->button(1));
  }
}

TEST_F(NavigatorFocusTest, KeysForTheCoveredControlReachNothingWhileAnOverlayIsOnTop) {
  // Each overlay kind: one with a button, one with nothing that takes the focus (a loading
  // dialog), one whose button takes the focus as it is shown.
  struct Case {
    const char* what;
    QStringList buttons;
    bool buttonTakesFocus;
  };
  const Case cases[] = {{"a dialog", {"ok"}, false},
                        {"a loading dialog", {}, false},
                        {"a panel whose button takes the focus", {"ok"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* overlay = new Column(c.buttons);
    overlay->setObjectName(QStringLiteral("overlay"));
    navigator_->push(overlay, QString(), Transition::None, /*overlay=*/true);
    if (c.buttonTakesFocus) overlay->button(0)->setFocus(Qt::OtherFocusReason);
    for (const Qt::Key pressed : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter}) key(pressed);
    for (int i = 0; i < 3; ++i) {
      key(Qt::Key_Tab);
      ASSERT_TRUE(QApplication::focusWidget() == overlay ||
                  overlay->isAncestorOf(QApplication::focusWidget()))
          << nameOf(QApplication::focusWidget()).toStdString();
      key(Qt::Key_Space);
    }
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    EXPECT_EQ(page_->presses(), 0);
    EXPECT_TRUE(page_->field()->text().isEmpty());
    navigator_->pop();
    EXPECT_EQ(QApplication::focusWidget(), page_->button(1));
  }
}

TEST_F(NavigatorFocusTest, ACoveredPageThatTakesTheFocusGetsItBackOnlyWhenTheOverlayGoes) {
  auto* overlay = new Column({"ok", "cancel"});
  navigator_->push(overlay, QString(), Transition::None, /*overlay=*/true);
  overlay->button(1)->setFocus(Qt::TabFocusReason);
  // The page below puts the focus into its field, as a page does after its popup came.
  page_->field()->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(QApplication::focusWidget(), overlay->button(1));
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
  EXPECT_TRUE(page_->field()->text().isEmpty());
  navigator_->pop();
  EXPECT_EQ(QApplication::focusWidget(), page_->field());
}

TEST_F(NavigatorFocusTest, OverlaysOnOverlaysEachHandTheFocusBackToTheOneBelow) {
  auto* lower = new Column({"wait"});
  navigator_->push(lower, QString(), Transition::None, /*overlay=*/true);
  lower->button(0)->setFocus(Qt::TabFocusReason);
  auto* upper = new Column({"yes", "no"});
  navigator_->push(upper, QString(), Transition::None, /*overlay=*/true);
  EXPECT_EQ(walk(3, false), "yes no yes");
  navigator_->pop();
  EXPECT_EQ(QApplication::focusWidget(), lower->button(0));
  EXPECT_EQ(walk(2, true), "wait wait");
  navigator_->pop();
  EXPECT_EQ(QApplication::focusWidget(), page_->button(1));
}

TEST_F(NavigatorFocusTest, AControlGoneSinceTheOverlayCameLeavesTheFocusWhereThePageStarts) {
  // The page of the fixture chose no control as it came: it holds the focus itself, not its
  // first control. A page that opened for typing gets its input back.
  auto* overlay = new Column({"ok"});
  navigator_->push(overlay, QString(), Transition::None, /*overlay=*/true);
  page_->button(1)->hide();
  navigator_->pop();
  EXPECT_EQ(QApplication::focusWidget(), page_)
      << nameOf(QApplication::focusWidget()).toStdString();

  auto* typing = new FormPage(QStringLiteral("typing"), /*opensForTyping=*/true);
  navigator_->push(typing, QStringLiteral("Typing"));
  ASSERT_EQ(QApplication::focusWidget(), typing->field());
  auto* help = new Column({"help"});
  help->setObjectName(QStringLiteral("help"));
  navigator_->push(help, QStringLiteral("Help"));
  help->button(0)->setFocus(Qt::TabFocusReason);
  auto* dialog = new Column({"ok"});
  navigator_->push(dialog, QString(), Transition::None, /*overlay=*/true);
  // The dialog and the page it came over go together; what held the focus before the page came
  // was the field, which is still there.
  navigator_->popUntil([](const QString& name) { return name == QLatin1String("Typing"); });
  EXPECT_EQ(QApplication::focusWidget(), typing->field())
      << nameOf(QApplication::focusWidget()).toStdString();
}

// Each change of the stack, bringing a page that opens for typing or one that chose nothing:
// the focus starts on the input or on the page itself, never on the header's icon that comes
// first, and no Return reaches that icon.
TEST_F(NavigatorFocusTest, ARouteAChangeBringsStartsWhereItPutsTheFocusNeverOnItsFirstControl) {
  enum class Change { push, replaceTop, replaceAll, pushAndRemoveUntil, popBack, popUntilBack };
  struct Case {
    const char* what;
    Change change;
    bool opensForTyping;
  };
  const Case cases[] = {
      {"push, typing", Change::push, true},
      {"push, nothing chosen", Change::push, false},
      {"replace the top, typing", Change::replaceTop, true},
      {"replace the top, nothing chosen", Change::replaceTop, false},
      {"replace all, typing", Change::replaceAll, true},
      {"replace all, nothing chosen", Change::replaceAll, false},
      {"push and remove below, typing", Change::pushAndRemoveUntil, true},
      {"push and remove below, nothing chosen", Change::pushAndRemoveUntil, false},
      // Shown again once the routes over it went, what held the focus then gone with its list.
      {"pop back to it, typing", Change::popBack, true},
      {"pop back to it, nothing chosen", Change::popBack, false},
      {"pop several back to it, typing", Change::popUntilBack, true},
      {"pop several back to it, nothing chosen", Change::popUntilBack, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    navigator_->replaceAll({Navigator::Route{QStringLiteral("Page"), new Column({"back", "next"})}},
                           Transition::None);
    navigator_->currentWidget()
        ->findChild<QPushButton*>(QStringLiteral("next"))
        ->setFocus(Qt::TabFocusReason);
    auto* page = new FormPage(QStringLiteral("form"), c.opensForTyping);
    switch (c.change) {
      case Change::push: navigator_->push(page, QStringLiteral("Form")); break;
      case Change::replaceTop:
        navigator_->replaceTop(page, QStringLiteral("Form"), Transition::None);
        break;
      case Change::replaceAll:
        navigator_->replaceAll({Navigator::Route{QStringLiteral("Form"), page}}, Transition::None);
        break;
      case Change::pushAndRemoveUntil:
        navigator_->pushAndRemoveUntil(page, QStringLiteral("Form"), Transition::None,
                                       [](const QString&) { return false; });
        break;
      case Change::popBack:
      case Change::popUntilBack: {
        navigator_->push(page, QStringLiteral("Form"));
        // A list opened on the page, whose entry led on: the entry is gone once back.
        auto* entry = new QPushButton(QStringLiteral("entry"), page);
        entry->setObjectName(QStringLiteral("entry"));
        entry->show();
        entry->setFocus(Qt::TabFocusReason);
        navigator_->push(new Column({"continue"}), QStringLiteral("Next"));
        if (c.change == Change::popUntilBack) {
          navigator_->push(new Column({"activate"}), QStringLiteral("Last"));
          navigator_->push(new Column({"ok"}), QString(), Transition::None, /*overlay=*/true);
        }
        delete entry;
        if (c.change == Change::popBack) {
          navigator_->pop();
        } else {
          navigator_->popUntil([](const QString& name) { return name == QLatin1String("Form"); });
        }
        break;
      }
    }
    ASSERT_EQ(navigator_->currentWidget(), page);
    QWidget* expected = c.opensForTyping ? static_cast<QWidget*>(page->field()) : page;
    EXPECT_EQ(QApplication::focusWidget(), expected)
        << nameOf(QApplication::focusWidget()).toStdString();
    key(Qt::Key_Return);
    key(Qt::Key_Space);
    EXPECT_EQ(page->headerPresses(), 0);
  }
}

// A page below the page on top, or one that has left the stack and waits for its deletion, that
// takes the focus (its work still under way) gives it straight back to the page on top; the one
// below gets it once the page over it goes.
TEST_F(NavigatorFocusTest, AHiddenPageThatTakesTheFocusGivesItBackToThePageOnTop) {
  auto* typing = new FormPage(QStringLiteral("typing"), /*opensForTyping=*/true);
  navigator_->push(typing, QStringLiteral("Typing"));
  ASSERT_EQ(QApplication::focusWidget(), typing->field());
  // Below it: the fixture's page puts the focus into its field.
  page_->field()->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(QApplication::focusWidget(), typing->field());
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
  EXPECT_TRUE(page_->field()->text().isEmpty());
  // Gone from the stack, not yet deleted: its field gets nothing, now or later.
  const QPointer<FormPage> left = typing;
  navigator_->pop();
  ASSERT_FALSE(left.isNull());
  EXPECT_EQ(QApplication::focusWidget(), page_->field());
  left->field()->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(QApplication::focusWidget(), page_->field())
      << nameOf(QApplication::focusWidget()).toStdString();
}

// A view laid over the whole navigator from outside it, in its place (the offline view): while it
// is up no key reaches the routes it hides, Tab stays on it, a route that takes the focus
// meanwhile gets it only once the view has gone, and then the focus is back where it was.
TEST_F(NavigatorFocusTest, AViewCoveringTheNavigatorHoldsTheKeyboardAndHandsItBack) {
  struct Case {
    const char* what;
    bool routeComesMeanwhile;
  };
  const Case cases[] = {{"nothing changes meanwhile", false},
                        {"a page that opens for typing comes meanwhile", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page_->button(1)->setFocus(Qt::TabFocusReason);
    auto* view = new QWidget(window_.get());
    view->setObjectName(QStringLiteral("offline"));
    view->setGeometry(navigator_->geometry());
    view->show();
    view->raise();
    navigator_->cover(view);
    navigator_->hide();
    EXPECT_EQ(QApplication::focusWidget(), view);
    for (const Qt::Key pressed : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter}) key(pressed);
    EXPECT_EQ(walk(3, false), "offline offline offline");
    EXPECT_EQ(walk(2, true), "offline offline");
    EXPECT_EQ(page_->presses(), 0);
    FormPage* typing = nullptr;
    if (c.routeComesMeanwhile) {
      typing = new FormPage(QStringLiteral("typing"), /*opensForTyping=*/true);
      navigator_->push(typing, QStringLiteral("Typing"));
      EXPECT_EQ(QApplication::focusWidget(), view);
    }
    navigator_->show();
    EXPECT_EQ(QApplication::focusWidget(), view);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    navigator_->uncover(view);
    view->hide();
    if (typing != nullptr) {
      EXPECT_EQ(QApplication::focusWidget(), typing->field())
          << nameOf(QApplication::focusWidget()).toStdString();
      EXPECT_TRUE(typing->field()->text().isEmpty());
      navigator_->pop();
    } else {
      EXPECT_EQ(QApplication::focusWidget(), page_->button(1))
          << nameOf(QApplication::focusWidget()).toStdString();
    }
    EXPECT_TRUE(page_->field()->text().isEmpty());
    delete view;
  }
}

TEST_F(NavigatorFocusTest, WithNothingFocusedTabStillGoesRoundTheOverlayOnly) {
  auto* overlay = new Column({"ok", "cancel"});
  navigator_->push(overlay, QString(), Transition::None, /*overlay=*/true);
  // Something dropped the focus: the window itself takes the keys.
  QApplication::focusWidget()->clearFocus();
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(walk(3, false), "ok cancel ok");
  QApplication::focusWidget()->clearFocus();
  EXPECT_EQ(walk(2, true), "cancel ok");
  navigator_->pop();
}

TEST_F(NavigatorFocusTest, APageOnTopLeavesTabToTheWindowsOwnOrder) {
  // No overlay: the page's own controls, in their order.
  page_->field()->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(walk(3, false), "back next field");
}

// A control hidden or greyed out while it holds the focus: Qt hands the focus to the next control
// in the window (a header's icon) or, with none left, leaves it on the control, where keys still
// press it. It goes to what its route names, else to the route or overlay itself.
TEST_F(NavigatorFocusTest, AControlHiddenOrGreyedOutGivesTheFocusToWhatItsRouteNames) {
  enum class Gone { hidden, panelHidden, greyedOut };
  struct Case {
    const char* name;
    bool overlay;
    bool withHeader;   // a header's icon the window's order reaches next
    bool namesAField;  // the route names its field as where it starts
    Gone gone;
  };
  const Case cases[] = {
      {"the page's only control, its panel hidden", false, false, false, Gone::panelHidden},
      {"a page's control hidden, a header's icon next", false, true, false, Gone::hidden},
      {"a page's control greyed out, a header's icon next", false, true, false, Gone::greyedOut},
      {"a page's control hidden, its field named", false, true, true, Gone::hidden},
      {"an overlay's only control, its panel hidden", true, false, false, Gone::panelHidden},
      {"an overlay's control greyed out", true, true, false, Gone::greyedOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* route = new QWidget;
    route->setObjectName(QStringLiteral("route"));
    auto* layout = new QVBoxLayout(route);
    QPushButton* header = nullptr;
    QLineEdit* field = nullptr;
    if (c.withHeader) {
      header = new QPushButton(QStringLiteral("gear"));
      header->setObjectName(QStringLiteral("gear"));
      header->setFocusPolicy(Qt::StrongFocus);
      layout->addWidget(header);
    }
    if (c.namesAField) {
      field = new QLineEdit;
      field->setObjectName(QStringLiteral("field"));
      layout->addWidget(field);
      Navigator::setStartsOn(field);
    }
    auto* panel = new QWidget;
    auto* panelLayout = new QVBoxLayout(panel);
    auto* retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("retry"));
    retry->setFocusPolicy(Qt::StrongFocus);
    int presses = 0;
    QObject::connect(retry, &QPushButton::clicked, retry, [&presses] { ++presses; });
    panelLayout->addWidget(retry);
    layout->addWidget(panel);
    if (c.overlay) {
      navigator_->push(route, QStringLiteral("Overlay"), Transition::None, true);
    } else {
      navigator_->push(route, QStringLiteral("Page"));
    }
    QApplication::processEvents();
    retry->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), retry);

    switch (c.gone) {
      case Gone::hidden: retry->hide(); break;
      case Gone::panelHidden: panel->hide(); break;
      case Gone::greyedOut: retry->setEnabled(false); break;
    }
    QWidget* expected = c.namesAField ? static_cast<QWidget*>(field) : route;
    EXPECT_EQ(QApplication::focusWidget(), expected)
        << "the focus is on " << nameOf(QApplication::focusWidget()).toStdString();
    key(Qt::Key_Space);
    key(Qt::Key_Return);
    EXPECT_EQ(presses, 0);
    if (header != nullptr) {
      EXPECT_NE(QApplication::focusWidget(), header);
    }
    navigator_->pop();
    QApplication::processEvents();
  }
}

// A page whose two fields take the focus in turn: Return in the first moves it to the second.
class TwoFieldsPage : public QWidget {
 public:
  TwoFieldsPage() {
    setObjectName(QStringLiteral("TwoFields"));
    auto* layout = new QVBoxLayout(this);
    first_ = new QLineEdit;
    first_->setObjectName(QStringLiteral("first"));
    second_ = new QLineEdit;
    second_->setObjectName(QStringLiteral("second"));
    layout->addWidget(first_);
    layout->addWidget(second_);
    QObject::connect(first_, &QLineEdit::returnPressed, second_,
                     [this] { second_->setFocus(Qt::OtherFocusReason); });
  }
  QLineEdit* first() const { return first_; }
  QLineEdit* second() const { return second_; }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (!std::exchange(shown_, true)) first_->setFocus(Qt::OtherFocusReason);
  }

 private:
  QLineEdit* first_;
  QLineEdit* second_;
  bool shown_ = false;
};

// Keys the customer typed fast, still queued at the window when the first of them changed the
// stack, were meant for what was on screen then: the page that came starts where it put the focus.
// A key typed once the page is up reaches it.
TEST_F(NavigatorFocusTest, KeysTheWindowQueuedBeforeAChangeOfTheStackReachNothingOnTheNextRoute) {
  QPointer<TwoFieldsPage> next;
  QObject::connect(page_->button(1), &QPushButton::clicked, navigator_, [&] {
    next = new TwoFieldsPage;
    navigator_->push(next, QStringLiteral("TwoFields"));
  });
  QWindow* handle = window_->windowHandle();
  ASSERT_NE(handle, nullptr);
  const auto queue = [handle](QEvent::Type type, Qt::Key pressed) {
    const QString text = pressed == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
    QCoreApplication::postEvent(handle, new QKeyEvent(type, pressed, Qt::NoModifier, text));
  };
  // Everything queued before it has been handed out once a marker queued last arrives.
  const auto allHandedOut = [] {
    bool arrived = false;
    QObject marker;
    QObject::connect(&marker, &QObject::objectNameChanged, &marker, [&arrived] { arrived = true; });
    QMetaObject::invokeMethod(
        &marker, [&marker] { marker.setObjectName(QStringLiteral("arrived")); },
        Qt::QueuedConnection);
    return QTest::qWaitFor([&arrived] { return arrived; });
  };
  // Space presses "next" (on its release); the Return behind it was typed before the page came.
  queue(QEvent::KeyPress, Qt::Key_Space);
  queue(QEvent::KeyRelease, Qt::Key_Space);
  queue(QEvent::KeyPress, Qt::Key_Return);
  queue(QEvent::KeyRelease, Qt::Key_Return);
  ASSERT_TRUE(allHandedOut());
  ASSERT_NE(next, nullptr) << "the queued Space did not press \"next\"";
  EXPECT_EQ(QApplication::focusWidget(), next->first())
      << "the focus is on " << nameOf(QApplication::focusWidget()).toStdString();

  queue(QEvent::KeyPress, Qt::Key_Return);
  queue(QEvent::KeyRelease, Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == next->second(); }));
}

}  // namespace
}  // namespace rododez::framework
