/*
 * Exercises a secure field whose line edit shows decoys while the typed characters are held in a
 * separate list, and checks that both stay in step. Keys, one-shot inserts and simulated platform
 * edits go into the field; the tests then compare the held list, the visible text, the caret and
 * the recorded callbacks. `onChanged` delivers the held characters, `onSubmitted` only the visible
 * decoys. Larger edits are imitated by setting text and caret and then calling `emitEdit()`, in
 * that order.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "kit/buttons/wla_icon_button.h"
#include "kit/inputs/wla_blinking_cursor_widget.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "widget_test_support.h"

namespace rododez::kit {
namespace {

using testing::TestWindow;

// Splits a text into one string per character, the shape in which the field holds its input, so
// that expected values can be written as plain text.
QStringList chars(const QString& text) {
  QStringList list;
  for (const QChar c : text) list << QString(c);
  return list;
}

// Holds for an empty text as well, so the tests that rely on it check the length separately.
bool onlyDecoys(const QString& text) {
  const QString alphabet = QString::fromLatin1(WlaSecureTextField::kDecoyAlphabet);
  for (const QChar c : text) {
    if (!alphabet.contains(c)) return false;
  }
  return true;
}

// GoogleTest creates a new fixture for each test, so the field, `changes` and `submitted` start
// empty. The constructor leaves the field focused, which the tests of the reveal cursor build on.
class SecureFieldTest : public ::testing::Test {
 protected:
  SecureFieldTest() {
    auto* layout = new QVBoxLayout(window.content);
    wrapper = new WlaSecureTextFieldWrapper(
        {.showIcon = testing::sampleSvg(QStringLiteral("commons/eye.svg")),
         .hideIcon = testing::sampleSvg(QStringLiteral("commons/hide.svg")),
         .hintText = QStringLiteral("Enter your PIN"),
         .onSubmitted = [this](const QStringList& visible) { submitted.push_back(visible); },
         .onChanged = [this](const QStringList& held) { changes.push_back(held); }});
    layout->addWidget(wrapper);
    layout->addStretch();
    QApplication::processEvents();
    field()->setFocus();
    QApplication::processEvents();
  }

  WlaSecureTextField* field() const { return wrapper->field(); }
  const QStringList& held() const { return wrapper->heldCharacters(); }
  void type(const QString& text) { QTest::keyClicks(field(), text); }
  // Inserts `text` in one edit, as a paste or an input method commit does.
  void insertAtOnce(const QString& text) { field()->insert(text); }
  // `QLineEdit::setText()` does not emit `textEdited`, which marks a user's edit; a test that
  // places text by hand has to send the signal itself.
  void emitEdit() { emit field()->textEdited(field()->text()); }

  TestWindow window;
  WlaSecureTextFieldWrapper* wrapper = nullptr;
  std::vector<QStringList> changes;
  std::vector<QStringList> submitted;
};

TEST_F(SecureFieldTest, TypedCharactersAreHeldAndDecoysShown) {
  type(QStringLiteral("1234"));
  EXPECT_EQ(held(), chars(QStringLiteral("1234")));
  EXPECT_EQ(field()->text().size(), 4);
  EXPECT_TRUE(onlyDecoys(field()->text()));
  EXPECT_FALSE(field()->text().contains(QStringLiteral("1234")));
  EXPECT_EQ(field()->cursorPosition(), 4);
  // One report per typed character, each with the list as it stood by then.
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes.back(), chars(QStringLiteral("1234")));
  EXPECT_FALSE(field()->isUndoAvailable());  // the typed character is not kept for undo
}

TEST_F(SecureFieldTest, CharacterTypedInTheMiddleIsInsertedThere) {
  type(QStringLiteral("124"));
  // The caret goes between 2 and 4, so the 3 must enter the held list at index 2 and not at its
  // end.
  field()->setCursorPosition(2);
  type(QStringLiteral("3"));
  EXPECT_EQ(held(), chars(QStringLiteral("1234")));
  EXPECT_EQ(field()->cursorPosition(), 3);
}

TEST_F(SecureFieldTest, BackspaceRemovesOneCharacter) {
  type(QStringLiteral("1234"));
  QTest::keyClick(field(), Qt::Key_Backspace);
  EXPECT_EQ(held(), chars(QStringLiteral("123")));
  EXPECT_EQ(field()->text().size(), 3);
  QTest::keyClick(field(), Qt::Key_Backspace);
  QTest::keyClick(field(), Qt::Key_Backspace);
  // One Backspace has left 123, so this third one in a row takes the last character.
  QTest::keyClick(field(), Qt::Key_Backspace);
  EXPECT_TRUE(held().isEmpty());
  EXPECT_TRUE(field()->text().isEmpty());
  ASSERT_FALSE(changes.empty());
  EXPECT_TRUE(changes.back().isEmpty());  // the callback receives the empty list
  EXPECT_FALSE(wrapper->provider().hasText());
}

TEST_F(SecureFieldTest, DeleteKeyRemovesTheCharacterAfterTheCaret) {
  type(QStringLiteral("1234"));
  field()->setCursorPosition(1);
  // With the caret after the 1, Delete removes the 2 and leaves 134; Backspace would have taken
  // the 1.
  QTest::keyClick(field(), Qt::Key_Delete);
  EXPECT_EQ(held(), chars(QStringLiteral("134")));
}

TEST_F(SecureFieldTest, RemovingSeveralCharactersAtOnceRemovesExactlyThose) {
  type(QStringLiteral("123456"));
  // The platform reports several characters removed in one edit (a word deletion, a cut
  // selection): each case names the kept visible prefix, the kept suffix and the caret.
  struct Case {
    int keepFront;
    int keepBack;
    const char* expected;
  };
  // In the case {1, 2}, the first decoy and the last two stay and the caret stands at 1, so the
  // held characters at indices 1 to 3 go and 156 remains.
  for (const Case c : {Case{2, 0, "12"}, Case{0, 2, "56"}, Case{1, 2, "156"}, Case{0, 4, "3456"}}) {
    // Clearing the field empties the held list too, so each case starts again from the same six
    // characters.
    field()->clear();
    type(QStringLiteral("123456"));
    // Drops the six reports from typing; the single one counted below then comes from the
    // simulated edit.
    changes.clear();
    const QString before = field()->text();
    field()->setText(before.left(c.keepFront) + before.right(c.keepBack));
    // `setText()` leaves the caret at the end, so it is moved to where the removal took place
    // before the edit is announced.
    field()->setCursorPosition(c.keepFront);
    emitEdit();
    EXPECT_EQ(held(), chars(QString::fromLatin1(c.expected))) << c.expected;
    EXPECT_EQ(field()->text().size(), c.keepFront + c.keepBack);
    EXPECT_EQ(field()->cursorPosition(), c.keepFront);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.back(), held());
  }
}

TEST_F(SecureFieldTest, CharacterReplacingARangeReplacesExactlyThose) {
  type(QStringLiteral("123456"));
  const QString before = field()->text();
  // The typed character must differ from the decoy it replaces: were they equal, the edit would
  // read as a plain removal after that decoy (the field offers no selection, so such an edit
  // cannot come from a user; it stands for Ctrl+Backspace-like removals with a typed character).
  const QChar typed = before[1] == u'9' ? u'8' : u'9';
  // Of six decoys, the first and the last two are kept around the typed character, giving four;
  // the held list must become 1, the typed one, 5 and 6.
  field()->setText(before.left(1) + typed + before.mid(4));  // 2, 3, 4 become the typed one
  field()->setCursorPosition(2);
  emitEdit();
  EXPECT_EQ(held(), chars(QStringLiteral("1") + typed + QStringLiteral("56")));
  EXPECT_EQ(field()->text().size(), 4);
  // The field must have put a decoy over the typed character, so its text can no longer be what
  // was set above.
  EXPECT_NE(field()->text(), before.left(1) + typed + before.mid(4));
}

TEST_F(SecureFieldTest, MultiCharacterInsertIsUndone) {
  // Four characters arriving in one edit are refused as a whole: nothing is held, shown or
  // reported.
  insertAtOnce(QStringLiteral("9876"));
  EXPECT_TRUE(held().isEmpty());
  EXPECT_TRUE(field()->text().isEmpty());
  EXPECT_TRUE(changes.empty());

  type(QStringLiteral("12"));
  changes.clear();
  insertAtOnce(QStringLiteral("34"));
  EXPECT_EQ(held(), chars(QStringLiteral("12")));
  // The refused insert must also leave the display, so the text is back to two decoys, matching
  // the two held characters.
  EXPECT_EQ(field()->text().size(), 2);
  EXPECT_TRUE(onlyDecoys(field()->text()));
  EXPECT_TRUE(changes.empty());
}

TEST_F(SecureFieldTest, WhiteSpaceChangesNothing) {
  type(QStringLiteral("1"));
  changes.clear();
  type(QStringLiteral(" "));
  QTest::keyClick(field(), Qt::Key_Tab);  // focus moves; no character arrives
  // Tab has moved the focus on, so it is brought back before the next inserts.
  field()->setFocus();
  insertAtOnce(QStringLiteral("\n"));
  insertAtOnce(QStringLiteral("\t"));
  EXPECT_EQ(held(), chars(QStringLiteral("1")));
  EXPECT_EQ(field()->text().size(), 1);
  EXPECT_TRUE(changes.empty());
}

TEST_F(SecureFieldTest, ThirtyFirstCharacterIsRefused) {
  // 26 letters and four digits make exactly 30, the largest number the field accepts.
  const QString thirty = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123");
  type(thirty);
  EXPECT_EQ(held().size(), 30);
  type(QStringLiteral("X"));
  EXPECT_EQ(held(), chars(thirty));
  EXPECT_EQ(field()->text().size(), 30);
}

TEST_F(SecureFieldTest, RevealShowsHeldCharactersAndKeepsFocus) {
  type(QStringLiteral("123"));
  // The icon shows only while there is text; the test stops here if it is hidden, as the clicks
  // below depend on it.
  ASSERT_TRUE(wrapper->iconButton()->isVisible());
  EXPECT_EQ(wrapper->iconButton()->svg(), testing::sampleSvg(QStringLiteral("commons/eye.svg")));
  QTest::mouseClick(wrapper->iconButton(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(wrapper->provider().showText());
  EXPECT_EQ(wrapper->revealedText(), QStringLiteral("123"));
  EXPECT_EQ(wrapper->iconButton()->svg(), testing::sampleSvg(QStringLiteral("commons/hide.svg")));
  // The click on the icon must leave the focus in the field, since typing goes on right after it.
  EXPECT_TRUE(field()->hasFocus());
  EXPECT_TRUE(wrapper->blinkingCursor()->isVisible());
  EXPECT_TRUE(wrapper->blinkingCursor()->isBlinking());
  // Typing goes on in reveal mode.
  type(QStringLiteral("4"));
  EXPECT_EQ(wrapper->revealedText(), QStringLiteral("1234"));

  QTest::mouseClick(wrapper->iconButton(), Qt::LeftButton);
  EXPECT_FALSE(wrapper->provider().showText());
  EXPECT_TRUE(wrapper->revealedText().isEmpty());
  EXPECT_TRUE(field()->hasFocus());
}

TEST_F(SecureFieldTest, IconGoesWithTheLastCharacterAndCursorWithTheFocus) {
  type(QStringLiteral("1"));
  QTest::mouseClick(wrapper->iconButton(), Qt::LeftButton);
  // The drawn cursor needs both the reveal mode and the focus; taking the focus away below hides
  // it while the mode stays on.
  EXPECT_TRUE(wrapper->blinkingCursor()->isVisible());
  field()->clearFocus();
  QApplication::processEvents();
  EXPECT_FALSE(wrapper->provider().hasFocus());
  EXPECT_FALSE(wrapper->blinkingCursor()->isVisible());
  field()->setFocus();
  QTest::keyClick(field(), Qt::Key_Backspace);
  EXPECT_FALSE(wrapper->iconButton()->isVisible());
}

TEST_F(SecureFieldTest, ArrowKeysDoNothing) {
  type(QStringLiteral("123"));
  for (const auto key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down}) {
    QTest::keyClick(field(), key);
    // With Shift, arrow keys would normally extend a selection; here they must not move the caret
    // either, so the 4 typed afterwards is appended.
    QTest::keyClick(field(), key, Qt::ShiftModifier);
    EXPECT_EQ(field()->cursorPosition(), 3);
  }
  type(QStringLiteral("4"));
  EXPECT_EQ(held(), chars(QStringLiteral("1234")));
}

TEST_F(SecureFieldTest, ClearingTheControllerEmptiesThePinWithoutAChangeReport) {
  type(QStringLiteral("123"));
  changes.clear();
  field()->clear();
  EXPECT_TRUE(held().isEmpty());
  EXPECT_FALSE(wrapper->provider().hasText());
  EXPECT_FALSE(wrapper->iconButton()->isVisible());
  EXPECT_TRUE(changes.empty());
  // Had the old characters survived the clearing, the list would now hold 1239 instead of the
  // single 9.
  type(QStringLiteral("9"));
  EXPECT_EQ(held(), chars(QStringLiteral("9")));
}

TEST_F(SecureFieldTest, SubmitSignalsWithTheDecoysOnly) {
  type(QStringLiteral("1234"));
  QTest::keyClick(field(), Qt::Key_Return);
  ASSERT_EQ(submitted.size(), 1u);
  EXPECT_EQ(submitted.front().size(), 4);
  // The submit callback carries just what is visible; the real characters have to be read from the
  // held list.
  EXPECT_EQ(submitted.front().join(QString()), field()->text());
}

TEST(WlaSecureTextFieldTest, BareFieldFillsTheCallersList) {
  TestWindow window;
  QStringList pin;
  auto* layout = new QVBoxLayout(window.content);
  // The field writes into a list that the caller provides by pointer, here without the wrapper
  // around it. The blank typed below is dropped as usual.
  auto* field = new WlaSecureTextField({.heldCharacters = &pin});
  layout->addWidget(field);
  QApplication::processEvents();
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("a1 B"));
  EXPECT_EQ(pin, chars(QStringLiteral("a1B")));
  // Not wired: clearing the text does not reach the list.
  field->clear();
  EXPECT_EQ(pin.size(), 3);
}

}  // namespace
}  // namespace rododez::kit
