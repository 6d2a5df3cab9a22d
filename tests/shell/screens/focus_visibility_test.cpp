// Where the keyboard focus is stays visible: when a dialog the keyboard closed hands the focus
// back, and on a control a tap focused once a key is pressed; a pointer user keeps the plain look.

#include "fakes/focus_ring.h"
#include "kit/buttons/wla_primary_button.h"
#include "screens_test_support.h"
#include "shell/features/popup/state_management/popup_bloc.h"
#include "shell/route/routes.h"

#include <gtest/gtest.h>

namespace rododez::shell::testing {
namespace {

using rododez::testing::focusRingOf;
using rododez::testing::showsFocus;

class FocusVisibilityTest : public ::testing::Test, public RootFixture {
 protected:
  kit::WlaPrimaryButton* openWelcome() {
    router->push(WelcomeRoute());
    settle();
    return widgetOf<kit::WlaPrimaryButton>(navigator().currentWidget());
  }

  void openPopup() {
    root->popupBloc().add(ShowDoubleButtonPopupEvent{"Remove?", "Sure?", [] {}, "Yes", "No"});
    settle();
    ASSERT_EQ(dialogs().size(), 1);
  }

  void screenshot(const char* name) {
    settle();
    QDir().mkpath(RODODEZ_SCREENS_DIR);
    root->grab().save(QStringLiteral(RODODEZ_SCREENS_DIR "/%1.png").arg(QLatin1String(name)));
  }
};

TEST_F(FocusVisibilityTest, AfterEscapeClosesADialogTheFocusIsShownWhereItReturns) {
  kit::WlaPrimaryButton* button = openWelcome();
  ASSERT_NE(button, nullptr);
  struct Row {
    const char* how;
    std::function<void()> focus;
  };
  const Row rows[] = {
      {"reached by Tab", [&] { button->setFocus(Qt::TabFocusReason); }},
      {"given by a tap",
       [&] {
         QTest::mouseClick(root.get(), Qt::LeftButton, {}, QPoint(5, 5));
         button->setFocus(Qt::MouseFocusReason);
       }},
  };
  for (const Row& row : rows) {
    row.focus();
    settle();
    ASSERT_EQ(QApplication::focusWidget(), button) << row.how;
    openPopup();
    ASSERT_NE(QApplication::focusWidget(), button) << row.how;  // the dialog holds the focus
    click(Qt::Key_Escape);
    ASSERT_TRUE(dialogs().isEmpty()) << row.how;
    EXPECT_TRUE(showsFocus(button)) << row.how;
  }
  screenshot("focus_after_escape_vokas");
}

TEST_F(FocusVisibilityTest, ATappedControlShowsItsFocusOnceAKeyIsPressedAndOnlyThen) {
  kit::WlaPrimaryButton* button = openWelcome();
  ASSERT_NE(button, nullptr);
  button->clearFocus();
  QTest::mouseClick(root.get(), Qt::LeftButton, {}, QPoint(5, 5));
  button->setFocus(Qt::MouseFocusReason);
  settle();
  ASSERT_EQ(QApplication::focusWidget(), button);
  const QWidget* ring = focusRingOf(button);
  EXPECT_TRUE(ring == nullptr || !ring->isVisible());  // a pointer user sees no ring
  press(Qt::Key_Shift);
  release(Qt::Key_Shift);
  EXPECT_TRUE(showsFocus(button));
}

}  // namespace
}  // namespace rododez::shell::testing
