// Outside text loses the characters that steer bidirectional layout, and keeps everything else.

#include "shell/core/extensions/outside_text.h"

#include <gtest/gtest.h>

namespace rododez::shell {
namespace {

// The removed ranges are U+202A to U+202E and U+2066 to U+2069, plus the marks U+200E, U+200F and
// U+061C. The neighbours case holds the characters just outside, such as U+2029 and U+202F, so a
// range one step too wide fails.
TEST(OutsideTextTest, BidiControlsAreRemovedAndEveryOtherCharacterKept) {
  const struct {
    const char* name;
    QString text;
    QString expected;
  } cases[] = {
      {"an override at the end of a line", QStringLiteral("Invoice 7\u202E"), "Invoice 7"},
      {"every embedding and override", QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De\u202Ef"),
       "abcdef"},
      {"every isolate", QStringLiteral("\u2066a\u2067b\u2068c\u2069"), "abc"},
      {"the direction marks", QStringLiteral("\u200Ea\u200Fb\u061Cc"), "abc"},
      {"right-to-left letters stay", QStringLiteral("\u05E9\u05DC\u05D5\u05DD 12"),
       QStringLiteral("\u05E9\u05DC\u05D5\u05DD 12")},
      {"neighbours of the controls stay", QStringLiteral("\u2029\u202F\u2065\u206A\u200D"),
       QStringLiteral("\u2029\u202F\u2065\u206A\u200D")},
      {"a character beyond the basic plane", QStringLiteral("\U0001F600\u202E"),
       QStringLiteral("\U0001F600")},
      {"nothing to remove", "CHF 1234.56", "CHF 1234.56"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    // EXPECT lets the remaining cases run, and the name tells which one failed.
    EXPECT_EQ(withoutBidiControls(c.text), c.expected) << c.name;
  }
}

// A carriage return followed by a line feed is one line end, not two. A line end at the close of
// the text leaves an empty last line, so "a\nb\n" gives three lines, and empty text gives one
// empty line, not none.
TEST(OutsideTextTest, EveryKindOfLineEndStartsANewLine) {
  const struct {
    const char* name;
    QString text;
    QStringList lines;
  } cases[] = {
      {"one line", "CHF 12", {"CHF 12"}},
      {"line feeds", "a\nb\n", {"a", "b", ""}},
      {"carriage return and line feed", "a\r\nb\rc", {"a", "b", "c"}},
      {"line and paragraph separators", QStringLiteral("a\u2028b\u2029c"), {"a", "b", "c"}},
      {"an override never reaches the next line",
       QStringLiteral("Invoice 7\u202E\nCHF 1234.56"),
       {"Invoice 7", "CHF 1234.56"}},
      {"empty", "", {""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outsideTextLines(c.text), c.lines) << c.name;
  }
}

}  // namespace
}  // namespace rododez::shell
