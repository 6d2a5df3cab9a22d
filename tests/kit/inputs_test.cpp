/*
 * Drives the text, password and PIN-code inputs and the user-name dropdown with simulated keys and
 * clicks, then compares the state the widgets report. Each widget test puts its control into a
 * layout on `window.content` and runs `processEvents()` so that sizes, focus and visibility have
 * settled before the first check. Callbacks write into locals or fixture members, which the checks
 * read afterwards. The dropdown's open state is a flag reached through the static `showDialog()`,
 * so it outlives a single test and the fixture resets it.
 */
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "kit/buttons/wla_icon_button.h"
#include "kit/inputs/upper_case_text_formatter.h"
#include "kit/inputs/wla_password_input_field.h"
#include "kit/inputs/wla_pin_code_field.h"
#include "kit/inputs/wla_text_input_field.h"
#include "kit/inputs/wla_username_dropdown.h"
#include "widget_test_support.h"

namespace rododez::kit {
namespace {

using testing::TestWindow;

TEST(WlaTextInputFieldTest, FormattersRunInOrderAndKeepTheCaret) {
  TestWindow window;
  auto* layout = new QVBoxLayout(window.content);
  QStringList changes;
  auto* field =
      new WlaTextInputField({.inputFormatters = {std::make_shared<UpperCaseTextFormatter>(),
                                                 FilteringTextInputFormatter::deny(
                                                     QRegularExpression(QStringLiteral("\\s")))},
                             .onChanged = [&](const QString& text) { changes << text; }});
  layout->addWidget(field);
  // The stretch takes up the spare height of the window, so the field keeps its own 40 pixels,
  // checked at the end.
  layout->addStretch();
  QApplication::processEvents();
  field->lineEdit()->setFocus();
  QTest::keyClicks(field->lineEdit(), QStringLiteral("ab c"));
  EXPECT_EQ(field->text(), QStringLiteral("ABC"));
  // Four characters were typed, but the blank was denied, so the caret stands at 3 and not 4.
  EXPECT_EQ(field->lineEdit()->cursorPosition(), 3);
  // The caret goes between A and B. The typed x must land there as X and leave the caret at 2;
  // writing the formatted text back with a plain `setText()` would push it to the end, 4.
  field->lineEdit()->setCursorPosition(1);
  QTest::keyClicks(field->lineEdit(), QStringLiteral("x"));
  EXPECT_EQ(field->text(), QStringLiteral("AXBC"));
  EXPECT_EQ(field->lineEdit()->cursorPosition(), 2);
  EXPECT_EQ(changes.back(), QStringLiteral("AXBC"));
  EXPECT_EQ(field->height(), 40);
}

TEST(WlaTextInputFieldTest, BorderFollowsFocusAndEnabledState) {
  TestWindow window;
  auto* layout = new QVBoxLayout(window.content);
  auto* enabled = new WlaTextInputField({});
  auto* disabled = new WlaTextInputField({.enabled = false, .disabledBorderColor = Qt::red});
  layout->addWidget(enabled);
  layout->addWidget(disabled);
  layout->addStretch();
  QApplication::processEvents();
  // Nothing has asked for the focus yet, so this is the resting border; the same field is read
  // again once it has the focus.
  EXPECT_EQ(enabled->borderColor().rgba(), 0xFFE7EAF0u);
  enabled->lineEdit()->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(enabled->borderColor().rgba(), 0xFF144B3Cu);
  EXPECT_EQ(disabled->borderColor(), QColor(Qt::red));
  // The disabled state must reach the inner line edit too, which can then neither be focused nor
  // edited.
  EXPECT_EQ(disabled->lineEdit()->focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(disabled->lineEdit()->isReadOnly());
  EXPECT_FALSE(disabled->isEnabled());
  EXPECT_TRUE(enabled->isEnabled());
}

TEST(WlaPasswordInputFieldTest, IconOnlyForNonBlankTextAndRevealKeepsFocus) {
  TestWindow window;
  auto* layout = new QVBoxLayout(window.content);
  const QString eye = testing::sampleSvg(QStringLiteral("commons/eye.svg"));
  const QString hide = testing::sampleSvg(QStringLiteral("commons/hide.svg"));
  QString submitted;
  auto* field = new WlaPasswordInputField(
      {.showIcon = eye, .hideIcon = hide, .onSubmitted = [&](const QString& t) { submitted = t; }});
  layout->addWidget(field);
  layout->addStretch();
  QApplication::processEvents();
  field->lineEdit()->setFocus();
  // Three blanks count as no text for the icon, although they are kept as part of the password, as
  // the later comparison with three blanks and a 7 shows.
  QTest::keyClicks(field->lineEdit(), QStringLiteral("   "));
  EXPECT_FALSE(field->cubit().state().showSuffixIcon);
  EXPECT_FALSE(field->iconButton()->isVisible());
  QTest::keyClicks(field->lineEdit(), QStringLiteral("7"));
  EXPECT_TRUE(field->cubit().state().showSuffixIcon);
  EXPECT_TRUE(field->iconButton()->isVisible());
  EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
  // The letter spacing belongs to the hidden state: 2.0 while the password is masked, 0.0 once it
  // is revealed.
  EXPECT_EQ(field->lineEdit()->font().letterSpacing(), 2.0);
  EXPECT_EQ(field->iconButton()->svg(), eye);
  EXPECT_EQ(field->iconButton()->tint(), QColor::fromRgba(0xFF144B3C));

  QTest::mouseClick(field->iconButton(), Qt::LeftButton);
  EXPECT_FALSE(field->cubit().state().obsecurePassword);
  // Drawn in clear over the input, which stays a password input.
  EXPECT_EQ(field->revealedText(), QStringLiteral("   7"));
  EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(field->lineEdit()->font().letterSpacing(), 0.0);
  EXPECT_EQ(field->iconButton()->svg(), hide);
  // Clicking the icon must not take the focus away, or the user would have to click back into the
  // field to go on typing.
  EXPECT_TRUE(field->lineEdit()->hasFocus());
  QTest::mouseClick(field->iconButton(), Qt::LeftButton);
  EXPECT_TRUE(field->cubit().state().obsecurePassword);
  EXPECT_EQ(field->revealedText(), QString());

  // Submitting passes the text untrimmed, with its three leading blanks.
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(submitted, QStringLiteral("   7"));
}

TEST(WlaPasswordInputFieldCubitTest, PublishesOnlyChangedStates) {
  WlaPasswordInputFieldCubit cubit;
  int published = 0;
  auto listener = cubit.addListener([&] { ++published; });
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces. The two values are the hidden flag and the icon flag, in that order.
  EXPECT_EQ(cubit.state(), (WlaPasswordInputFieldState{true, false}));
  // Blank text asks for no icon, which is already the state, so listeners hear nothing.
  cubit.toggleSuffixIcon(QStringLiteral(" \t"));
  EXPECT_EQ(published, 0);
  // The first call turns the icon on and publishes once; the second asks for the same state and
  // publishes nothing, so the count stays at 1.
  cubit.toggleSuffixIcon(QStringLiteral(" x "));
  cubit.toggleSuffixIcon(QStringLiteral("xy"));
  EXPECT_EQ(published, 1);
  cubit.toggleObsecurePassword();
  EXPECT_EQ(cubit.state(), (WlaPasswordInputFieldState{false, true}));
  EXPECT_EQ(published, 2);
}

TEST(WlaPinCodeFieldTest, AcceptsLettersAndDigitsOnlyUpToSix) {
  TestWindow window;
  auto* layout = new QVBoxLayout(window.content);
  QStringList changes;
  QString submitted;
  auto* field = new WlaPinCodeField({.onChanged = [&](const QString& t) { changes << t; },
                                     .onSubmitted = [&](const QString& t) { submitted = t; }});
  layout->addWidget(field);
  QApplication::processEvents();
  EXPECT_TRUE(field->lineEdit()->hasFocus());  // takes the focus when shown
  QTest::keyClicks(field->lineEdit(), QStringLiteral("a-1"));
  QInputMethodEvent accented;  // an accented letter arrives from the input method
  accented.setCommitString(QStringLiteral("\u00e9"));
  // The accented letter is a letter to Unicode but is still refused, so only unaccented ones pass.
  // Sending the event directly goes round the key handling that `keyClicks` would use.
  QApplication::sendEvent(field->lineEdit(), &accented);
  QTest::keyClicks(field->lineEdit(), QStringLiteral("B2 c3"));
  EXPECT_EQ(field->text(), QStringLiteral("a1B2c3"));
  EXPECT_EQ(changes.back(), QStringLiteral("a1B2c3"));
  // The active cell is the text length, capped at the last index: six characters give 5, five also
  // give 5 (the empty last cell), four give 4. Hence the first Backspace below leaves it unchanged
  // and the second moves it.
  EXPECT_EQ(field->activeCell(), 5);
  QTest::keyClicks(field->lineEdit(), QStringLiteral("d"));
  EXPECT_EQ(field->text(), QStringLiteral("a1B2c3"));
  EXPECT_TRUE(field->lineEdit()->hasFocus());
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(submitted, QStringLiteral("a1B2c3"));
  QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(field->activeCell(), 5);
  QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(field->activeCell(), 4);
}

// Shared set-up for the dropdown tests. `build()` is called by each test rather than by the
// constructor, because the user list differs and one test builds twice. The callbacks record into
// `selected` and `actions`.
class DropdownTest : public ::testing::Test {
 protected:
  void build(const QStringList& users) {
    auto* layout = new QVBoxLayout(window.content);
    dropdown = new WlaUsernameDropdown(
        {.userNames = users,
         .onSelected = [this](const QString& name) { selected << name; },
         .onAction = [this](int index) { actions.push_back(index); },
         .firstActionTitle = QStringLiteral("Create new account"),
         .firstActionIcon = testing::sampleSvg(QStringLiteral("commons/plus.svg")),
         .secondActionTitle = QStringLiteral("Edit"),
         .secondActionIcon = testing::sampleSvg(QStringLiteral("commons/icon_edit.svg")),
         .userIcon = testing::sampleSvg(QStringLiteral("commons/account.svg")),
         .iconColor = QColor::fromRgba(0xFF144B3C)});
    layout->addWidget(dropdown);
    layout->addStretch();
    // The controller's text decides which row carries the check mark, so the first user starts out
    // as the chosen one. An empty list has no front to take.
    if (!users.isEmpty()) dropdown->controller()->setText(users.front());
    QApplication::processEvents();
  }
  // A test may end with the panel open; without this reset the flag would still be true when the
  // next test starts.
  void TearDown() override { WlaUsernameDropdown::showDialog().setValue(false); }
  // This is only a click on the field, so a second call closes the panel again. The events are
  // processed so that the panel has its final geometry when it is measured.
  void open() {
    QTest::mouseClick(dropdown, Qt::LeftButton);
    QApplication::processEvents();
  }

  TestWindow window;
  WlaUsernameDropdown* dropdown = nullptr;
  QStringList selected;
  std::vector<int> actions;
};

TEST_F(DropdownTest, TapOnFieldTogglesThePanel) {
  build({QStringLiteral("alice"), QStringLiteral("bob")});
  EXPECT_EQ(dropdown->panel(), nullptr);
  EXPECT_EQ(dropdown->field()->borderColor().rgba(), 0xFFE7EAF0u);
  open();
  ASSERT_NE(dropdown->panel(), nullptr);
  EXPECT_TRUE(WlaUsernameDropdown::showDialog().value());
  EXPECT_EQ(dropdown->field()->borderColor().rgba(), 0xFF144B3Cu);
  // With the reference width of 432 this is 388.8, rounded to 389.
  EXPECT_EQ(dropdown->panel()->width(), qRound(0.9 * window.window->width()));
  // The panel's y is compared in window coordinates, hence the mapping: it starts 5 pixels below
  // the field's lower edge.
  EXPECT_EQ(dropdown->panel()->y(), dropdown->mapTo(window.window.get(), QPoint(0, 0)).y() +
                                        dropdown->field()->height() + 5);
  EXPECT_EQ(dropdown->userRows().size(), 2);
  EXPECT_EQ(dropdown->actionRows().size(), 2);
  open();
  EXPECT_EQ(dropdown->panel(), nullptr);
  EXPECT_FALSE(WlaUsernameDropdown::showDialog().value());
}

TEST_F(DropdownTest, ChoosingAUserSetsTheFieldMovesTheCheckAndCloses) {
  build({QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol")});
  open();
  auto rows = dropdown->userRows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_NE(rows[0]->findChild<QWidget*>(QStringLiteral("checkMark")), nullptr);
  EXPECT_EQ(rows[1]->findChild<QWidget*>(QStringLiteral("checkMark")), nullptr);
  QTest::mouseClick(rows[1], Qt::LeftButton);
  // Only the click is reported; the name that `build()` set through the controller is not a
  // selection.
  EXPECT_EQ(selected, QStringList{QStringLiteral("bob")});
  EXPECT_EQ(dropdown->controller()->text(), QStringLiteral("bob"));
  EXPECT_EQ(dropdown->panel(), nullptr);
  open();
  // The rows are fetched again because the panel was closed and reopened since the first list was
  // taken.
  rows = dropdown->userRows();
  EXPECT_EQ(rows[0]->findChild<QWidget*>(QStringLiteral("checkMark")), nullptr);
  EXPECT_NE(rows[1]->findChild<QWidget*>(QStringLiteral("checkMark")), nullptr);
}

TEST_F(DropdownTest, SecondActionRunsWithOneAndCloses) {
  build({QStringLiteral("alice")});
  open();
  QTest::mouseClick(dropdown->actionRows()[1], Qt::LeftButton);
  // Actions are numbered from zero, so the second one reports 1.
  EXPECT_EQ(actions, std::vector<int>{1});
  EXPECT_EQ(dropdown->panel(), nullptr);
}

TEST_F(DropdownTest, ThreeUsersDoNotScrollFourDo) {
  build({QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol")});
  open();
  // A scroll bar maximum of 0 means that all the rows fit into the view.
  EXPECT_EQ(dropdown->userList()->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(dropdown->userList()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // The panel is closed through the flag before its dropdown is deleted. The old layout has to go
  // as well, since a widget accepts only one layout and `build()` installs a new one.
  WlaUsernameDropdown::showDialog().setValue(false);
  delete dropdown;
  delete window.content->layout();

  build({QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol"),
         QStringLiteral("dave")});
  open();
  QScrollArea* list = dropdown->userList();
  EXPECT_LE(list->height(), 180);
  EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
  EXPECT_LE(dropdown->panel()->height(), 250);
}

TEST_F(DropdownTest, ScreenClosesTheListThroughTheSharedFlag) {
  build({QStringLiteral("alice")});
  open();
  ASSERT_NE(dropdown->panel(), nullptr);
  // The panel must be gone at once, without events being processed in between. Clearing the flag a
  // second time must change nothing.
  WlaUsernameDropdown::showDialog().setValue(false);
  EXPECT_EQ(dropdown->panel(), nullptr);
  WlaUsernameDropdown::showDialog().setValue(false);
  EXPECT_EQ(dropdown->panel(), nullptr);
}

TEST_F(DropdownTest, EmptyListShowsOnlyTheActions) {
  build({});
  open();
  ASSERT_NE(dropdown->panel(), nullptr);
  EXPECT_TRUE(dropdown->userRows().isEmpty());
  EXPECT_EQ(dropdown->actionRows().size(), 2);
}

}  // namespace
}  // namespace rododez::kit
