// The PIN rules over tables of PINs: every group missing, the lengths around both limits, each
// admitted symbol, the forbidden characters, and every character of the Basic Multilingual Plane.

#include "account/core/services/validation_service.h"

#include <gtest/gtest.h>

#include <QChar>
#include <QString>
#include <QStringList>

#include <ostream>

namespace rododez::account {
namespace {

// The PIN as the secure field delivers it: one text per character (a surrogate pair stays one).
QStringList characters(const QString& text) {
  QStringList list;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i).isHighSurrogate() && i + 1 < text.size()) {
      list.append(text.mid(i, 2));
      ++i;
    } else {
      list.append(text.mid(i, 1));
    }
  }
  return list;
}

const QString kSymbols = QStringLiteral(R"(!"#$%&'()*+,-./:;=?@[]^_`{|}~)");

struct PinCase {
  const char* name;
  QString pin;
  bool valid;
};

void PrintTo(const PinCase& c, std::ostream* os) { *os << c.name; }

class PinStrength : public ::testing::TestWithParam<PinCase> {};

TEST_P(PinStrength, MatchesTheRules) {
  const PinCase& c = GetParam();
  EXPECT_EQ(ValidationService::isValidPin(characters(c.pin)), c.valid) << c.pin.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, PinStrength,
    ::testing::Values(
        // One or two groups are not enough.
        PinCase{"small_only", QStringLiteral("abcdefgh"), false},
        PinCase{"capitals_only", QStringLiteral("ABCDEFGH"), false},
        PinCase{"digits_only", QStringLiteral("12345678"), false},
        PinCase{"symbols_only", QStringLiteral("!#$%&*+-"), false},
        PinCase{"small_and_capitals", QStringLiteral("abcdEFGH"), false},
        PinCase{"small_and_digits", QStringLiteral("abcd1234"), false},
        PinCase{"small_and_symbols", QStringLiteral("abcd!#$%"), false},
        PinCase{"capitals_and_digits", QStringLiteral("ABCD1234"), false},
        PinCase{"capitals_and_symbols", QStringLiteral("ABCD!#$%"), false},
        PinCase{"digits_and_symbols", QStringLiteral("1234!#$%"), false},
        // Each group may be the one missing.
        PinCase{"no_symbol", QStringLiteral("abcDEF12"), true},
        PinCase{"no_digit", QStringLiteral("abcDEF!?"), true},
        PinCase{"no_capital", QStringLiteral("abcdef1!"), true},
        PinCase{"no_small", QStringLiteral("ABCDEF1!"), true},
        PinCase{"all_four", QStringLiteral("aB3$aB3$"), true},
        // Groups may stand anywhere.
        PinCase{"groups_at_the_end", QStringLiteral("aaaaaA1!"), true},
        PinCase{"groups_at_the_start", QStringLiteral("1A!zzzzz"), true},
        // Lengths around both limits.
        PinCase{"empty", QString(), false}, PinCase{"seven", QStringLiteral("Abcde1!"), false},
        PinCase{"eight", QStringLiteral("Abcde1!x"), true},
        PinCase{"nine", QStringLiteral("Abcde1!xy"), true},
        PinCase{"thirty_one", QStringLiteral("Aa1") + QString(28, QLatin1Char('z')), true},
        PinCase{"thirty_two", QStringLiteral("Aa1") + QString(29, QLatin1Char('z')), true},
        PinCase{"thirty_three", QStringLiteral("Aa1") + QString(30, QLatin1Char('z')), false},
        PinCase{"forty", QStringLiteral("Aa1!") + QString(36, QLatin1Char('z')), false},
        // Forbidden characters spoil an otherwise strong PIN.
        PinCase{"less_than", QStringLiteral("Abcdef1<"), false},
        PinCase{"greater_than", QStringLiteral("Abcdef1>"), false},
        PinCase{"backslash", QStringLiteral("Abcdef1\\"), false},
        PinCase{"space", QStringLiteral("Abcd ef1"), false},
        PinCase{"tab", QStringLiteral("Abcd\tef1"), false},
        PinCase{"trailing_line_break", QStringLiteral("Abcdefg1\n"), false},
        PinCase{"inner_line_break", QStringLiteral("Abcd\nefg1"), false},
        PinCase{"pound", QStringLiteral("Abcdef1\u00A3"), false},
        PinCase{"euro", QStringLiteral("Abcdef1\u20AC"), false},
        PinCase{"accented_small", QStringLiteral("Abcdef1\u00E9"), false},
        PinCase{"umlaut_capital", QStringLiteral("\u00C4bcdef1!"), false},
        PinCase{"greek_letter", QStringLiteral("Abcdef1\u03B1"), false},
        PinCase{"cyrillic_letter", QStringLiteral("Abcdef1\u0416"), false},
        PinCase{"arabic_indic_digit", QStringLiteral("Abcdefg\u0661"), false},
        PinCase{"fullwidth_digit", QStringLiteral("Abcdefg\uFF11"), false},
        PinCase{"no_break_space", QStringLiteral("Abcdef1\u00A0"), false},
        PinCase{"emoji", QStringLiteral("Abcdef1") + QString::fromUcs4(U"\U0001F600"), false},
        // Non-ASCII letters never make up a missing group.
        PinCase{"non_ascii_as_capitals", QStringLiteral("\u00C4\u00D6\u00DCabc12"), false},
        PinCase{"non_ascii_digits_as_digits", QStringLiteral("abcDEF\u0661\u0662"), false},
        // Texts that look like class escapes or entities are plain admitted characters.
        PinCase{"letter_class_text", QStringLiteral("p{L}abc1"), true},
        PinCase{"entity_texts", QStringLiteral("&amp;&#163;X"), true},
        PinCase{"entity_euro_text", QStringLiteral("&#8364;Ab"), true}),
    [](const ::testing::TestParamInfo<PinCase>& row) { return std::string(row.param.name); });

TEST(PinStrength, EverySymbolCountsAsTheThirdGroup) {
  ASSERT_EQ(kSymbols.size(), 29);
  for (const QChar symbol : kSymbols) {
    // Small letters and capitals need the symbol; so do small letters and digits.
    EXPECT_TRUE(ValidationService::isValidPin(characters(QStringLiteral("abcdEFG") + symbol)))
        << QString(symbol).toStdString();
    EXPECT_TRUE(ValidationService::isValidPin(characters(QStringLiteral("abcd123") + symbol)))
        << QString(symbol).toStdString();
    EXPECT_TRUE(
        ValidationService::isValidPin(characters(QString(symbol) + QStringLiteral("ABCD123"))))
        << QString(symbol).toStdString();
  }
}

TEST(PinStrength, AdmitsExactlyAsciiLettersDigitsAndTheSymbolsInTheWholePlane) {
  // A strong base of eight characters with one more character appended: valid exactly when that
  // character is admitted.
  const QString base = QStringLiteral("Abcdef1!");
  for (char32_t code = 0; code <= 0xFFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    const QChar ch(static_cast<char16_t>(code));
    const bool admitted = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
                          (code >= '0' && code <= '9') || kSymbols.contains(ch);
    const bool valid =
        ValidationService::isValidPin(QStringList{base.left(4), base.mid(4), QString(ch)});
    ASSERT_EQ(valid, admitted) << "U+" << std::hex << static_cast<unsigned>(code);
  }
}

TEST(PinStrength, JoinsTheListBeforeMatching) {
  // The rule looks at the joined text, so the split of the list plays no part.
  EXPECT_TRUE(ValidationService::isValidPin({QStringLiteral("Abc"), QStringLiteral("def1!")}));
  EXPECT_FALSE(ValidationService::isValidPin({QStringLiteral("Abc"), QStringLiteral("de1!")}));
}

struct EqualCase {
  const char* name;
  QStringList pin;
  QStringList confirmation;
  bool equal;
};

void PrintTo(const EqualCase& c, std::ostream* os) { *os << c.name; }

class PinEquality : public ::testing::TestWithParam<EqualCase> {};

TEST_P(PinEquality, ComparesPositionByPosition) {
  const EqualCase& c = GetParam();
  EXPECT_EQ(ValidationService::isPinEqual(c.pin, c.confirmation), c.equal);
  EXPECT_EQ(ValidationService::isPinEqual(c.confirmation, c.pin), c.equal);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PinEquality,
    ::testing::Values(
        EqualCase{"both_empty", {}, {}, true},
        EqualCase{"same", characters("Abcdef1!"), characters("Abcdef1!"), true},
        EqualCase{"one_letter_in_other_case", characters("Abcdef1!"), characters("AbcDef1!"),
                  false},
        EqualCase{"one_character_more", characters("Abcdef1!"), characters("Abcdef1!x"), false},
        EqualCase{"empty_and_one", {}, characters("a"), false},
        EqualCase{"last_differs", characters("Abcdef1!"), characters("Abcdef1?"), false},
        EqualCase{"same_text_other_split", {"ab", "c"}, {"a", "bc"}, false}),
    [](const ::testing::TestParamInfo<EqualCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rododez::account
