// The settings sheet through Qt's accessibility interface and the keyboard: every entry is named
// after its text, Tab goes round the sheet only, and Space or Enter does what a tap does.
#include <algorithm>

#include <QAccessible>
#include <QDir>

#include "fakes/accessibility_walk.h"
#include "fakes/focus_ring.h"
#include "settings_sheet_fixture.h"

namespace rododez::shell {
namespace {

using rododez::testing::accessibilityFindings;
using rododez::testing::describe;
using rododez::testing::interactiveControls;

class SettingsSheetAccessibilityTest : public testing::SheetFixture {};

TEST_F(SettingsSheetAccessibilityTest, EveryEntryIsNamedAndReachedByTabInsideTheSheet) {
  int logouts = 0;
  int pinChanges = 0;
  open({.isLoggedIn = true,
        .onLogout = [&] { ++logouts; },
        .helpUrl = QStringLiteral("https://help.example/rododez"),
        .textConfig = englishTexts(),
        .onRemoveDevice = {},
        .onChangePin = [&] { ++pinChanges; }});
  const auto findings = accessibilityFindings(&navigator);
  EXPECT_TRUE(findings.empty()) << describe(findings).toStdString();

  QStringList names;
  QList<QWidget*> stops;
  for (const auto& control : interactiveControls(route)) {
    names << control.name;
    stops << control.widget;
  }
  EXPECT_EQ(names, (QStringList{"Close", "Help", "Remove device", "Change Pin", "Logout"}));

  // The sheet opens on its first entry with the ring up, so the first Return opens help rather
  // than nothing, and the first Tab goes on to the next entry rather than to the close icon.
  ASSERT_EQ(navigator.focusWidget(), stops.at(1));
  EXPECT_TRUE(rododez::testing::showsFocus(stops.at(1)));
  // From there, Tab visits each entry in turn and wraps round without leaving the sheet.
  std::rotate(stops.begin(), stops.begin() + 2, stops.end());
  QList<QWidget*> visited;
  for (int i = 0; i < 2 * stops.size(); ++i) {
    QTest::keyClick(navigator.focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(route->isAncestorOf(navigator.focusWidget()));
    visited << navigator.focusWidget();
  }
  EXPECT_EQ(visited.mid(0, stops.size()), stops);
  EXPECT_EQ(visited.mid(stops.size()), stops);
}

TEST_F(SettingsSheetAccessibilityTest, SpaceAndEnterOnAnEntryDoWhatATapDoes) {
  struct Case {
    const char* entry;
    Qt::Key key;
    int logouts;
    int pinChanges;
    int removals;
    std::size_t helpPages;
  };
  const Case cases[] = {
      {"Help", Qt::Key_Space, 0, 0, 0, 1},
      {"Remove device", Qt::Key_Return, 0, 0, 1, 0},
      {"Change Pin", Qt::Key_Space, 0, 1, 0, 0},
      {"Logout", Qt::Key_Enter, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    int logouts = 0;
    int pinChanges = 0;
    int removals = 0;
    opened.clear();
    open({.isLoggedIn = true,
          .onLogout = [&] { ++logouts; },
          .helpUrl = QStringLiteral("https://help.example/rododez"),
          .textConfig = englishTexts(),
          .onRemoveDevice = [&] { ++removals; },
          .onChangePin = [&] { ++pinChanges; }});
    QWidget* target = nullptr;
    for (const auto& control : interactiveControls(route)) {
      if (control.name == QLatin1String(c.entry)) target = control.widget;
    }
    ASSERT_NE(target, nullptr);
    target->setFocus(Qt::TabFocusReason);
    QTest::keyClick(target, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    testing::settle();
    EXPECT_EQ(logouts, c.logouts);
    EXPECT_EQ(pinChanges, c.pinChanges);
    EXPECT_EQ(removals, c.removals);
    EXPECT_EQ(opened.size(), c.helpPages);
    if (!route.isNull()) {
      route->close();
      testing::settle();
    }
  }
}

TEST_F(SettingsSheetAccessibilityTest, TheCloseIconClosesTheSheetByKeyboard) {
  open({.isLoggedIn = false, .textConfig = englishTexts()});
  QWidget* close = interactiveControls(route).at(0).widget;
  EXPECT_EQ(QAccessible::queryAccessibleInterface(close)->role(), QAccessible::Button);
  close->setFocus(Qt::TabFocusReason);
  QTest::keyClick(close, Qt::Key_Space);
  testing::settle();
  EXPECT_TRUE(route.isNull());
  EXPECT_EQ(navigator.depth(), 1);
}

// The close icon stands on the header's coloured bar: its focus ring must stand out there, as the
// entries' rings do on the sheet.
TEST_F(SettingsSheetAccessibilityTest, EveryControlShowsTheFocusTabGivesIt) {
  open({.isLoggedIn = true, .textConfig = englishTexts()});
  for (const auto& control : interactiveControls(route)) {
    if (!control.keyboardReachable) continue;
    control.widget->setFocus(Qt::TabFocusReason);
    testing::settle();
    EXPECT_TRUE(rododez::testing::showsFocus(control.widget))
        << control.path.toStdString() << " " << control.name.toStdString();
  }
  QWidget* close = interactiveControls(route).at(0).widget;
  close->setFocus(Qt::TabFocusReason);
  testing::settle();
  QDir().mkpath(RODODEZ_SCREENS_DIR);
  navigator.grab().save(QStringLiteral(RODODEZ_SCREENS_DIR "/sheet_close_focused.png"));
}

}  // namespace
}  // namespace rododez::shell
