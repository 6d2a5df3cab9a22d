// The keyboard and the navigator's overlays: whatever an overlay is, while it lies on top, Tab and
// Shift+Tab go round its own controls, no key reaches a control of the routes it covers, and when
// it goes the focus returns to what held it when it came.

#include "framework/route/navigator.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

TEST_F(NavigatorFocusTest, AControlGoneSinceTheOverlayCameLeavesTheFocusOnThePagesFirstControl) {
  auto* overlay = new Column({"ok"});
  navigator_->push(overlay, QString(), Transition::None, /*overlay=*/true);
  page_->button(1)->hide();
  navigator_->pop();
  EXPECT_EQ(QApplication::focusWidget(), page_->field());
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

}  // namespace
}  // namespace rododez::framework
