// The kit's controls as assistive technology and the keyboard meet them: every control has a role
// and a name through Qt's accessibility interface, takes the focus by Tab, and runs its action on
// Space, Enter and the accessibility press action; the PIN field never gives away the PIN or its
// decoys.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>

#include "fakes/accessibility_walk.h"
#include "fakes/tab_walk.h"
#include "kit/buttons/wla_icon_button.h"
#include "kit/buttons/wla_icon_text_button.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/wla_password_input_field.h"
#include "kit/inputs/wla_pin_code_field.h"
#include "kit/inputs/wla_secure_text_field.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/inputs/wla_text_input_field.h"
#include "kit/inputs/wla_username_dropdown.h"
#include "kit/layouts/items/wla_menu_item.h"
#include "kit/texts/wla_texts.h"
#include "kit/utils/wla_accessibility.h"
#include "platform/clock.h"
#include "widget_test_support.h"

namespace rododez::kit {
namespace {

using rododez::testing::accessibilityFindings;
using rododez::testing::accessibleTexts;
using rododez::testing::describe;
using rododez::testing::interactiveControls;
using testing::kGreen;
using testing::sampleSvg;
using testing::TestWindow;

// Qt keeps the interface in its own cache, so callers use the pointer without deleting it. The
// result can be null, which is why the role test asserts on it before reading from it.
QAccessibleInterface* accessibleOf(QWidget* widget) {
  return QAccessible::queryAccessibleInterface(widget);
}

// Goes through the same action interface that a screen reader uses. True says only that a press
// action was offered and invoked, not that a callback ran, so the tests compare a counter or the
// visible state as well.
bool press(QWidget* widget) {
  auto* actions = accessibleOf(widget)->actionInterface();
  if (actions == nullptr ||
      !actions->actionNames().contains(QAccessibleActionInterface::pressAction())) {
    return false;
  }
  actions->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

// Every control of the kit in one window, each counting its taps.
struct Gallery {
  TestWindow window;
  // Handed to the primary and the outline button, so that a test moves their time by hand through
  // later() instead of waiting.
  platform::ManualClock clock;
  // Keyed by the name given to counter(), which can differ from the key in controls: the row
  // "menu" counts as "menu item" and "userRow" as "remove alice". Reading a key that was not
  // tapped yet gives 0.
  QMap<QString, int> taps;
  // Keyed by the name given to add(). The concrete type is lost here, so a test that needs a part
  // of a control casts it back with static_cast, and the cast has to match the class created in
  // the constructor.
  QMap<QString, QWidget*> controls;
  WlaSecureTextFieldWrapper* pin = nullptr;
  WlaPasswordInputField* password = nullptr;
  WlaUsernameDropdown* dropdown = nullptr;
  // The name last passed to the dropdown's onSelected; empty until a user is chosen.
  QString selected;

  // The returned callback holds this, so a Gallery has to stay where it was built while its
  // controls can still be tapped; a copy would leave the callbacks counting in the first object.
  std::function<void()> counter(const QString& name) {
    return [this, name] { ++taps[name]; };
  }

  // Returns the pointer with its own type, so password, pin and dropdown are set without a cast
  // while the map keeps the plain QWidget. The layout makes the widget a child of the window's
  // content, which then owns it.
  template <typename T>
  T* add(QLayout* layout, const QString& name, T* widget) {
    layout->addWidget(widget);
    controls[name] = widget;
    return widget;
  }

  // Builds the controls from top to bottom, then types into the two secret fields. The tests rely
  // on the values set here: "alice" in the dropdown, "ABCD" in the password field and "4711" in
  // the PIN field.
  Gallery() {
    auto* layout = new QVBoxLayout(window.content);
    layout->setSpacing(2);
    add(layout, "header",
        new WlaHeader({.leadingIcon = sampleSvg("commons/eye.svg"),
                       .onLeadingTap = counter("back"),
                       .trailingIcon = sampleSvg("commons/eye.svg"),
                       .onTrailingTap = counter("menu"),
                       .title = "Title",
                       .backgroundColor = QColor::fromRgba(0xFFEFF2F1),
                       .leadingName = "Back",
                       .trailingName = "Settings"}));
    add(layout, "primary",
        new WlaPrimaryButton({.label = "Log in",
                              .backgroundColor = kGreen,
                              .labelColor = Qt::white,
                              .width = std::numeric_limits<double>::infinity(),
                              .onTap = counter("primary"),
                              .clock = &clock}));
    add(layout, "outline",
        new WlaOutlineButton({.label = "Log in with a transaction number",
                              .onTap = counter("outline"),
                              .clock = &clock}));
    add(layout, "icon",
        new WlaIconButton({.svg = sampleSvg("commons/plus.svg"),
                           .onTap = counter("icon"),
                           .accessibleName = "Add"}));
    add(layout, "iconText",
        new WlaIconTextButton({.onTap = counter("iconText"),
                               .svg = sampleSvg("commons/plus.svg"),
                               .label = "Paste"}));
    add(layout, "link",
        new WlaPrimaryTextLink(
            {.text = "Forgot your PIN?", .color = kGreen, .onTap = counter("link")}));
    // No accessible name is given: the role test expects the hint to serve as the name. The same
    // holds for the password field, whose name stays "Activation code" although it already holds
    // "ABCD".
    add(layout, "text", new WlaTextInputField({.hintText = "User name"}));
    password = add(layout, "password",
                   new WlaPasswordInputField({.hintText = "Activation code",
                                              .showIcon = sampleSvg("commons/eye.svg"),
                                              .hideIcon = sampleSvg("commons/hide.svg")}));
    pin = add(layout, "pin",
              new WlaSecureTextFieldWrapper({.showIcon = sampleSvg("commons/eye.svg"),
                                             .hideIcon = sampleSvg("commons/hide.svg"),
                                             .hintText = "Enter your PIN"}));
    dropdown =
        add(layout, "dropdown",
            new WlaUsernameDropdown(
                {.userNames = {"alice", "bob", "carol"},
                 .onSelected = [this](const QString& name) { selected = name; },
                 .onAction = [this](int index) { ++taps[QStringLiteral("action%1").arg(index)]; },
                 .firstActionTitle = "Create a new account",
                 .firstActionIcon = sampleSvg("commons/plus.svg"),
                 .secondActionTitle = "Edit",
                 .secondActionIcon = sampleSvg("commons/icon_edit.svg"),
                 .userIcon = sampleSvg("commons/account.svg"),
                 .iconColor = kGreen}));
    // Makes alice the current user. The dropdown is then announced as "alice", and opening its
    // list puts the focus on the first row.
    dropdown->controller()->setText("alice");
    add(layout, "menu",
        new WlaMenuItem({.leadingIcon = sampleSvg("commons/plus.svg"),
                         .title = "Help",
                         .subtitle = "Questions and answers",
                         .trailingIcon = sampleSvg("commons/plus.svg"),
                         .onTap = counter("menu item")}));
    // With trailingOnly the tap belongs to the icon button at the end, not to the row. That button
    // has no name of its own here and is expected to be announced by the row's title, "alice".
    add(layout, "userRow",
        new WlaMenuItem({.leadingIcon = sampleSvg("commons/account.svg"),
                         .title = "alice",
                         .trailingIcon = sampleSvg("commons/plus.svg"),
                         .onTap = counter("remove alice"),
                         .trailingOnly = true}));
    // The paste button sits inside the code field as its child, so the accessibility walk and the
    // Tab walk have to go into composite controls to find it.
    add(layout, "code",
        new WlaPinCodeField({.child = new WlaIconTextButton({.onTap = counter("code paste"),
                                                             .svg = sampleSvg("commons/plus.svg"),
                                                             .label = "Paste code"}),
                             .accessibleName = "Transaction number"}));
    layout->addStretch(1);
    // Lets the pending layout and show events run before keys are sent to the fields.
    QApplication::processEvents();
    // Inputs show their eye icons once they hold something.
    QTest::keyClicks(password->lineEdit(), "ABCD");
    QTest::keyClicks(pin->field(), "4711");
    QApplication::processEvents();
  }

  // Two seconds is longer than the one-second tap lock, so the next tap on a button that uses this
  // clock counts again.
  void later() { clock.set(clock.now() + std::chrono::seconds(2)); }
};

// Two checks that need each other: the walk reports no problem, and each control in the table has
// the expected role and name and was visited by the walk.
TEST(AccessibilityTest, EveryControlOfTheKitHasARoleANameAndATabStop) {
  Gallery gallery;
  const auto findings = accessibilityFindings(gallery.window.window.get());
  EXPECT_TRUE(findings.empty()) << describe(findings).toStdString();

  // The roles and names a screen reader announces.
  struct Case {
    QWidget* widget;
    QAccessible::Role role;
    QString name;
  };
  // The header's two buttons are not in the controls map, only the header is, so they are fetched
  // from it.
  const auto* header = static_cast<WlaHeader*>(gallery.controls["header"]);
  const std::vector<Case> cases = {
      {header->leadingButton(), QAccessible::Button, "Back"},
      {header->trailingButton(), QAccessible::Button, "Settings"},
      {gallery.controls["primary"], QAccessible::Button, "Log in"},
      {gallery.controls["outline"], QAccessible::Button, "Log in with a transaction number"},
      {gallery.controls["icon"], QAccessible::Button, "Add"},
      {gallery.controls["iconText"], QAccessible::Button, "Paste"},
      {gallery.controls["link"], QAccessible::Link, "Forgot your PIN?"},
      {static_cast<WlaTextInputField*>(gallery.controls["text"])->lineEdit(),
       QAccessible::EditableText, "User name"},
      {gallery.password->lineEdit(), QAccessible::EditableText, "Activation code"},
      {gallery.password->iconButton(), QAccessible::Button, "Show"},
      {gallery.pin->field(), QAccessible::EditableText, "Enter your PIN"},
      {gallery.pin->iconButton(), QAccessible::Button, "Show"},
      {gallery.dropdown, QAccessible::ComboBox, "alice"},
      {gallery.controls["menu"], QAccessible::MenuItem, "Help"},
      {static_cast<WlaMenuItem*>(gallery.controls["userRow"])->trailingButton(),
       QAccessible::Button, "alice"},
      {static_cast<WlaPinCodeField*>(gallery.controls["code"])->lineEdit(),
       QAccessible::EditableText, "Transaction number"},
  };
  // An empty list of findings would prove little if the walk had skipped a control. The visited
  // widgets are collected here so that each case can be looked up among them.
  QSet<QWidget*> walked;
  for (const auto& control : interactiveControls(gallery.window.window.get()))
    walked.insert(control.widget);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    auto* node = accessibleOf(c.widget);
    // Stops the test before the lines below use a null interface.
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), c.role);
    EXPECT_EQ(node->text(QAccessible::Name), c.name);
    EXPECT_TRUE(walked.contains(c.widget)) << "the walk missed it";
  }
  // The menu row's subtitle is its description; its icon is only a part of the row.
  EXPECT_EQ(accessibleOf(gallery.controls["menu"])->text(QAccessible::Description),
            "Questions and answers");
  EXPECT_FALSE(
      walked.contains(static_cast<WlaMenuItem*>(gallery.controls["menu"])->trailingButton()));
}

// The leading icon has neither a callback nor a name. Were it still treated as a control, the walk
// at the end would report it for the missing name, so the empty result shows that it is left out.
TEST(AccessibilityTest, AHeaderLogoWithoutACallbackIsAPictureNotAControl) {
  TestWindow window;
  auto* layout = new QVBoxLayout(window.content);
  auto* header = new WlaHeader({.leadingIcon = sampleSvg("commons/eye.svg"),
                                .trailingIcon = sampleSvg("commons/setting.svg"),
                                .onTrailingTap = [] {},
                                .title = "Login",
                                .trailingName = "Settings"});
  layout->addWidget(header);
  layout->addStretch(1);
  QApplication::processEvents();
  EXPECT_EQ(accessibleOf(header->leadingButton())->role(), QAccessible::Graphic);
  EXPECT_NE(header->leadingButton()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(header->leadingButton()->focusPolicy(), Qt::NoFocus);
  const auto findings = accessibilityFindings(window.window.get());
  EXPECT_TRUE(findings.empty()) << describe(findings).toStdString();
}

// Tests the checker itself, which the other tests trust when it finds nothing. Most widgets here
// have one known defect; the hidden and the repaired button must not appear in the result.
TEST(AccessibilityTest, TheWalkReportsControlsWithoutRoleNameOrTabStop) {
  TestWindow window;
  auto* layout = new QVBoxLayout(window.content);
  auto* bare = new QWidget;  // tappable by its looks only
  // The hand cursor alone is enough for the walk to take a plain widget for a control.
  bare->setCursor(Qt::PointingHandCursor);
  bare->setMinimumSize(20, 20);
  layout->addWidget(bare);
  auto* unnamed = new WlaIconButton({.svg = sampleSvg("commons/plus.svg"), .onTap = [] {}});
  layout->addWidget(unnamed);
  auto* unreachable = new WlaPrimaryButton({.label = "Go", .onTap = [] {}});
  // Click focus still accepts the mouse but takes the button out of the Tab order. Role and name
  // stay intact, so exactly one problem is expected.
  unreachable->setFocusPolicy(Qt::ClickFocus);
  layout->addWidget(unreachable);
  // Has no name and would be reported if it were visible; its absence from the expected map shows
  // that the walk passes over hidden widgets.
  auto* hidden = new WlaIconButton({.svg = sampleSvg("commons/plus.svg")});
  layout->addWidget(hidden);
  hidden->hide();
  auto* spaceOnly = new QPushButton(QStringLiteral("Later"));  // Qt's own: Space alone
  layout->addWidget(spaceOnly);
  auto* madeWhole = new QPushButton(QStringLiteral("Now"));
  // The same class as spaceOnly, but prepared by the kit. That it is missing from the expected map
  // shows that the helper adds the Enter and Return keys.
  makeAccessibleButton(madeWhole, {.name = madeWhole->text()});
  layout->addWidget(madeWhole);
  QApplication::processEvents();

  // Groups the problems by widget, in the order in which they are reported. The lists are compared
  // in order too, so the three problems of the bare widget must come as role, name, Tab.
  QMap<QWidget*, QStringList> found;
  for (const auto& finding : accessibilityFindings(window.window.get())) {
    found[finding.control.widget] << finding.problem;
  }
  const QMap<QWidget*, QStringList> expected = {
      {bare, {"no role", "no name", "not reachable by Tab"}},
      {unnamed, {"no name"}},
      {unreachable, {"not reachable by Tab"}},
      {spaceOnly, {"not pressed by Space, Enter and Return"}},
  };
  EXPECT_EQ(found, expected) << describe(accessibilityFindings(window.window.get())).toStdString();
}

// Each control is run by three routes, and its counter must go 1, 2, 3. A route that fires twice
// or not at all shows up at once, because the exact number is compared after each step.
TEST(AccessibilityTest, SpaceEnterAndThePressActionRunEachControlOnce) {
  Gallery gallery;
  const auto* header = static_cast<WlaHeader*>(gallery.controls["header"]);
  struct Case {
    QWidget* widget;
    QString counter;
  };
  const std::vector<Case> cases = {
      {header->leadingButton(), "back"},
      {header->trailingButton(), "menu"},
      {gallery.controls["primary"], "primary"},
      {gallery.controls["outline"], "outline"},
      {gallery.controls["icon"], "icon"},
      {gallery.controls["iconText"], "iconText"},
      {gallery.controls["link"], "link"},
      {gallery.controls["menu"], "menu item"},
      {static_cast<WlaMenuItem*>(gallery.controls["userRow"])->trailingButton(), "remove alice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter.toStdString());
    c.widget->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(c.widget->hasFocus());
    QTest::keyClick(c.widget, Qt::Key_Space);
    EXPECT_EQ(gallery.taps[c.counter], 1);
    // Without this step the tap lock of the primary and outline buttons would swallow the Return
    // that follows, and their counter would stay at 1.
    gallery.later();
    QTest::keyClick(c.widget, Qt::Key_Return);
    EXPECT_EQ(gallery.taps[c.counter], 2);
    gallery.later();
    EXPECT_TRUE(press(c.widget));
    EXPECT_EQ(gallery.taps[c.counter], 3);
    gallery.later();
  }
  // The buttons' tap lock holds for the keyboard too: a second Space within the second is
  // swallowed.
  auto* primary = gallery.controls["primary"];
  // The loop left this counter at 3 and moved the clock past the lock. The first Space makes it 4;
  // the second comes with the clock unmoved and must not make it 5.
  QTest::keyClick(primary, Qt::Key_Space);
  QTest::keyClick(primary, Qt::Key_Space);
  EXPECT_EQ(gallery.taps["primary"], 4);
}

// A push or tool button of Qt's own answers Space alone outside a dialog; made accessible by the
// kit it answers Space, Enter and Return as the kit's controls do, once each, and keeps its role
// and name for assistive technology.
TEST(AccessibilityTest, QtsOwnButtonsMadeAccessibleAnswerTheKeysOfEveryOtherButton) {
  TestWindow window;
  auto* layout = new QVBoxLayout(window.content);
  auto* push = new QPushButton(QStringLiteral("Add new user"));
  auto* tool = new QToolButton;
  tool->setText(QStringLiteral("Show"));
  int clicks = 0;
  // The element type is spelled out because the two pointers have different types, from which no
  // common list type could be deduced.
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{push, tool}) {
    makeAccessibleButton(button, {.name = button->text()});
    QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    layout->addWidget(button);
  }
  QApplication::processEvents();
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{push, tool}) {
    SCOPED_TRACE(button->text().toStdString());
    // Tab focus alone: a mouse click does not move the focus to the button.
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(accessibleOf(button)->role(), QAccessible::Button);
    EXPECT_EQ(accessibleOf(button)->text(QAccessible::Name), button->text());
    for (const rododez::testing::PressKey& key : rododez::testing::kPressKeys) {
      SCOPED_TRACE(key.name);
      button->setFocus(Qt::TabFocusReason);
      // Set back for each key, so the 1 expected below belongs to this key and not to an earlier
      // one.
      clicks = 0;
      QTest::keyClick(button, key.key, key.modifiers);
      EXPECT_EQ(clicks, 1);
    }
    clicks = 0;
    // The helper's result follows the state of the button: true while it is enabled and the click
    // happens, false once it is disabled.
    EXPECT_TRUE(activateAccessibleControl(button));
    EXPECT_EQ(clicks, 1);
    // Disabled only after one click has been counted, so a count that is still 1 at the end proves
    // that the second activation did nothing.
    button->setDisabled(true);
    EXPECT_TRUE(accessibleOf(button)->state().disabled);
    EXPECT_FALSE(activateAccessibleControl(button));
    EXPECT_EQ(clicks, 1);
  }
}

// Goes through both states of one button: while disabled, neither the press action nor Space may
// raise the counter; once enabled, a single press must raise it to 1.
TEST(AccessibilityTest, ADisabledButtonIsAnnouncedAsDisabledAndIgnoresTheKeyboard) {
  TestWindow window;
  auto* layout = new QVBoxLayout(window.content);
  int taps = 0;
  auto* button =
      new WlaPrimaryButton({.label = "Continue", .disabled = true, .onTap = [&] { ++taps; }});
  layout->addWidget(button);
  QApplication::processEvents();
  EXPECT_TRUE(accessibleOf(button)->state().disabled);
  EXPECT_FALSE(button->isEnabled());
  // Passes whether the disabled button offers no press action or offers one without effect; it
  // fails only if the press reached the callback.
  EXPECT_FALSE(press(button) && taps > 0);
  QTest::keyClick(button, Qt::Key_Space);
  EXPECT_EQ(taps, 0);
  button->setDisabled(false);
  EXPECT_FALSE(accessibleOf(button)->state().disabled);
  EXPECT_TRUE(press(button));
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(accessibilityFindings(window.window.get()).empty());
}

// Follows both eye buttons through reveal, and the password's back to masked. The accessible name
// states what the next press will do, so it changes from "Show" to "Hide" as soon as the text is
// visible.
TEST(AccessibilityTest, TheEyeIconsAreNamedAfterWhatTheyDoAndWorkByKeyboard) {
  Gallery gallery;
  auto* eye = gallery.pin->iconButton();
  eye->setFocus(Qt::TabFocusReason);
  QTest::keyClick(eye, Qt::Key_Space);
  EXPECT_EQ(gallery.pin->revealedText(), "4711");
  EXPECT_EQ(accessibleOf(eye)->text(QAccessible::Name), "Hide");
  EXPECT_TRUE(gallery.pin->field()->hasFocus());  // the field takes the focus back for typing
  // Typing goes on behind the last character: "4711" and the new 2 give "47112". This would fail
  // if revealing the PIN cleared the field or moved the cursor.
  QTest::keyClick(gallery.pin->field(), '2');
  EXPECT_EQ(gallery.pin->heldCharacters().join(QString()), "47112");

  auto* passwordEye = gallery.password->iconButton();
  passwordEye->setFocus(Qt::TabFocusReason);
  QTest::keyClick(passwordEye, Qt::Key_Return);
  EXPECT_EQ(gallery.password->revealedText(), "ABCD");
  EXPECT_EQ(accessibleOf(passwordEye)->text(QAccessible::Name), "Hide");
  // Hides the text again by the press action, after Return revealed it. While the field is masked,
  // revealedText() is empty although the field still holds "ABCD".
  EXPECT_TRUE(press(passwordEye));
  EXPECT_EQ(gallery.password->revealedText(), "");
  EXPECT_EQ(accessibleOf(passwordEye)->text(QAccessible::Name), "Show");
}

// The visible field holds decoy characters in place of the PIN. Neither these nor the real digits
// may turn up in an accessible text, whether the field is masked, selected or revealed.
TEST(AccessibilityTest, NoAccessibleTextHoldsThePinOrItsDecoys) {
  Gallery gallery;
  const QString pin = QStringLiteral("4711");
  // Run once for each state of the fields. An ASSERT inside a lambda leaves only the lambda, so
  // the later states are still checked after a failure here.
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    // Read anew on each call, so that the search uses the decoys the field holds at that moment.
    const QString decoys = gallery.pin->field()->text();
    // Also keeps the search below meaningful: every string contains the empty string, so empty
    // decoys would be found in each text.
    ASSERT_EQ(decoys.size(), pin.size());
    for (const QString& text : accessibleTexts(gallery.window.window.get())) {
      EXPECT_FALSE(text.contains(pin)) << text.toStdString();
      EXPECT_FALSE(text.contains(decoys)) << text.toStdString();
      EXPECT_FALSE(text.contains(QStringLiteral("ABCD")))
          << "the masked activation code: " << text.toStdString();
    }
    auto* field = accessibleOf(gallery.pin->field());
    EXPECT_EQ(field->text(QAccessible::Name), "Enter your PIN");
    // This state tells assistive technology that it is dealing with a password, so it has to stay
    // set even while the characters are visible.
    EXPECT_TRUE(field->state().passwordEdit);
    EXPECT_TRUE(accessibleOf(gallery.password->lineEdit())->state().passwordEdit);
  };
  check("masked");
  gallery.pin->field()->selectAll();
  check("after select all");
  // Revealed on the screen, still not read out.
  press(gallery.pin->iconButton());
  press(gallery.password->iconButton());
  // Makes sure the code really is visible; otherwise the next check would only repeat the masked
  // case.
  ASSERT_EQ(gallery.password->revealedText(), "ABCD");
  check("revealed");
  // Nor can the revealed activation code be copied.
  QApplication::clipboard()->setText(QStringLiteral("before"));
  // The clipboard was filled with a known text first, so an unchanged clipboard can be told from
  // one that was emptied or overwritten. Both the keyboard shortcut and the direct call to copy()
  // are tried.
  QLineEdit* code = gallery.password->lineEdit();
  code->setFocus();
  code->selectAll();
  QTest::keyClick(code, Qt::Key_C, Qt::ControlModifier);
  code->copy();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
}

// Goes through open, move, choose, cancel and run an action without the mouse. After the opening
// key, most keys are sent to whichever widget has the focus, so a focus that went astray makes the
// test fail.
TEST(AccessibilityTest, TheUserDropdownWorksByKeyboardAlone) {
  Gallery gallery;
  // The setting is static and shared by all dropdowns in the process, so it is set here before the
  // list opens and does not depend on what ran earlier.
  WlaUsernameDropdown::showDialog().setValue(false);
  auto* dropdown = gallery.dropdown;
  dropdown->setFocus(Qt::TabFocusReason);
  QTest::keyClick(dropdown, Qt::Key_Space);
  ASSERT_NE(dropdown->panel(), nullptr);
  QApplication::processEvents();
  const auto rows = dropdown->userRows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_TRUE(rows[0]->hasFocus()) << "the focus goes to the chosen user";
  EXPECT_EQ(accessibleOf(rows[1])->role(), QAccessible::ListItem);
  // Action rows count from 0, so 1 is the second action, "Edit". value() gives a null pointer
  // instead of reading past the end if the row does not exist.
  EXPECT_EQ(accessibleOf(dropdown->actionRows().value(1))->text(QAccessible::Name), "Edit");
  // The walk is repeated with the list open, because its rows exist only now and need a role, a
  // name and a Tab stop like the other controls.
  const auto findings = accessibilityFindings(gallery.window.window.get());
  EXPECT_TRUE(findings.empty()) << describe(findings).toStdString();

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_TRUE(rows[1]->hasFocus());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(gallery.selected, "bob");
  EXPECT_EQ(dropdown->panel(), nullptr);
  EXPECT_TRUE(dropdown->hasFocus()) << "the focus returns to the field";
  // The dropdown's name follows the choice, from "alice" to "bob".
  EXPECT_EQ(accessibleOf(dropdown)->text(QAccessible::Name), "bob");

  // Escape closes the list without a choice; an action row runs its action.
  QTest::keyClick(dropdown, Qt::Key_Return);
  ASSERT_NE(dropdown->panel(), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(dropdown->panel(), nullptr);
  EXPECT_TRUE(dropdown->hasFocus());
  QTest::keyClick(dropdown, Qt::Key_Space);
  dropdown->actionRows().value(1)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  QApplication::processEvents();
  // onAction received index 1, which the gallery counts under "action1". Running an action closes
  // the list just as choosing a user does.
  EXPECT_EQ(gallery.taps["action1"], 1);
  EXPECT_EQ(dropdown->panel(), nullptr);
}

// Collects the widgets that should take the focus, presses Tab until as many have been seen, and
// then names each one that was missed. The second half checks when the focus ring is drawn.
TEST(AccessibilityTest, TabReachesEveryControlInTurnAndShowsWhereTheFocusIs) {
  Gallery gallery;
  WlaUsernameDropdown::showDialog().setValue(false);
  QApplication::processEvents();
  QSet<QWidget*> expected;
  for (const auto& control : interactiveControls(gallery.window.window.get())) {
    // A control with a focus proxy passes the focus on, and focusWidget() then returns the proxy.
    // The proxy is therefore what has to be expected; two controls that share one count once in
    // the set.
    expected.insert(control.widget->focusProxy() != nullptr ? control.widget->focusProxy()
                                                            : control.widget);
  }
  QSet<QWidget*> reached;
  // The start need not be the first control, because Tab wraps round within the window and comes
  // back to the header.
  gallery.controls["primary"]->setFocus(Qt::TabFocusReason);
  // The limit ends the loop if Tab gets stuck or circles among a few widgets: with 10 expected
  // widgets it stops after 40 presses at the latest.
  for (int i = 0; i < 4 * expected.size() && reached.size() < expected.size(); ++i) {
    reached.insert(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  for (QWidget* widget : expected) {
    EXPECT_TRUE(reached.contains(widget))
        << widget->metaObject()->className() << " " << widget->accessibleName().toStdString();
  }

  // A ring marks the control the keyboard moved to; a click leaves none.
  auto* outline = gallery.controls["outline"];
  outline->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  // QImage::save() does not create missing directories, so the save below would fail without this.
  QDir().mkpath(QStringLiteral(RODODEZ_GALLERY_DIR));
  ASSERT_TRUE(gallery.window.window->grab().toImage().save(
      QStringLiteral(RODODEZ_GALLERY_DIR "/keyboard_focus.png")));
  // Recognises the ring by its traits: a visible direct child that lets the mouse through and
  // covers the control exactly. A child's geometry is given in its parent's coordinates, so it can
  // be compared with rect(). A ring drawn in another way would need a new test here.
  auto ringShown = [](QWidget* control) {
    for (auto* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isVisible() && child->testAttribute(Qt::WA_TransparentForMouseEvents) &&
          child->geometry() == control->rect()) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(ringShown(outline));
  auto* primary = gallery.controls["primary"];
  QTest::mouseClick(primary, Qt::LeftButton);
  // Gives primary the focus for certain, but with the mouse as the reason. The missing ring then
  // shows that the reason decides, not the focus alone.
  primary->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  EXPECT_FALSE(ringShown(outline));
  EXPECT_FALSE(ringShown(primary));
}

// The ring on a filled button stands out from the fill and from a border: a button in the
// kit's green with a green ring (or a green border under it) looked the same with and without the
// focus.
TEST(AccessibilityTest, AFilledOrBorderedButtonShowsTheKeyboardFocusOnItsFill) {
  struct Case {
    const char* what;
    QColor background;
    QColor label;
    std::optional<QColor> border;
  };
  for (const Case& c : {Case{"filled", kGreen, Qt::white, std::nullopt},
                        Case{"bordered", Qt::white, kGreen, kGreen}}) {
    SCOPED_TRACE(c.what);
    TestWindow window;
    auto* layout = new QVBoxLayout(window.content);
    // Holds the focus at first, so that the button under test is drawn once without it and then
    // receives it by a real Tab press.
    auto* before = new WlaPrimaryButton({.label = QStringLiteral("Ablehnen"), .width = 150});
    auto* button = new WlaPrimaryButton({.label = QStringLiteral("Akzeptieren"),
                                         .backgroundColor = c.background,
                                         .labelColor = c.label,
                                         .borderColor = c.border,
                                         .width = 150});
    layout->addWidget(before);
    layout->addWidget(button);
    layout->addStretch();
    before->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage plain = button->grab().toImage();
    QTest::keyClick(before, Qt::Key_Tab);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), button);
    const QImage focused = button->grab().toImage();
    // The pixels are compared at the same coordinates in both pictures, which makes sense only if
    // the sizes agree.
    ASSERT_EQ(plain.size(), focused.size());
    // Along the middle row, near the left and the right edge (clear of the label): the ring
    // must change pixels clearly, not merely by a shade.
    const int y = plain.height() / 2;
    int changed = 0;
    // Six columns on each side; in a picture 150 pixels wide these are 2 to 7 and 142 to 147.
    for (int x : {2, 3, 4, 5, 6, 7, plain.width() - 8, plain.width() - 7, plain.width() - 6,
                  plain.width() - 5, plain.width() - 4, plain.width() - 3}) {
      const QColor a = plain.pixelColor(x, y);
      const QColor b = focused.pixelColor(x, y);
      // Adds up the differences of the three colour channels, at most 765. White against a grey of
      // 200 gives 3 * 55 = 165 and counts; against a grey of 210 it gives 135 and does not.
      if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
              std::abs(a.blue() - b.blue()) >
          150) {
        ++changed;
      }
    }
    EXPECT_GE(changed, 2) << "the focus ring cannot be told from the button";
    // A click leaves no ring.
    QTest::mouseClick(before, Qt::LeftButton);
    // The button has the focus again, this time by mouse, and the whole picture must equal the
    // unfocused one pixel for pixel.
    button->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(button->grab().toImage(), plain);
  }
}

}  // namespace
}  // namespace rododez::kit
