/*
 * Checks how locale names are normalised and how the search for a usable name puts those steps
 * together. Three tests run tables of input and expected output through the canonical form, the
 * short language form and the swap between old and new language codes. The last two hand
 * verifiedLocale a predicate, first to record which names it asks for, then to see which one it
 * returns.
 */
#include "l10n/intl/locale_names.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace rododez::l10n::intl {
namespace {

struct NameCase {
  const char16_t* name;
  const char16_t* expected;
};

// Only the first separator is changed, and a two-letter rest is upper-cased while Latn and Hant-TW
// keep their case. The language part is never lower-cased here; that is left to the short form.
TEST(LocaleNamesTest, CanonicalForm) {
  const NameCase cases[] = {
      {u"C", u"en_ISO"},
      {u"de", u"de"},
      {u"DE", u"DE"},
      {u"de-c", u"de-c"},
      {u"de-ch", u"de_CH"},
      {u"de_ch", u"de_CH"},
      {u"en-Latn", u"en_Latn"},
      {u"fil-ph", u"fil_PH"},
      {u"german", u"german"},
      {u"zh-Hant-TW", u"zh_Hant-TW"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canonicalizedLocale(QString::fromUtf16(c.name)), QString::fromUtf16(c.expected))
        << QString::fromUtf16(c.name).toStdString();
  }
}

TEST(LocaleNamesTest, ShortForm) {
  const NameCase cases[] = {
      {u"invalid", u"in"}, {u"e", u"e"},       {u"", u""},          {u"DE", u"de"},
      {u"de_CH", u"de"},   {u"DE-ch", u"de"},  {u"FIL_PH", u"fil"}, {u"german", u"german"},
      {u"ENG", u"eng"},    {u"en_ISO", u"en"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortLocale(QString::fromUtf16(c.name)), QString::fromUtf16(c.expected))
        << QString::fromUtf16(c.name).toStdString();
  }
}

TEST(LocaleNamesTest, DeprecatedPartnersGoBothWays) {
  const NameCase cases[] = {
      {u"iw", u"he"}, {u"he", u"iw"}, {u"fil", u"tl"}, {u"tl", u"fil"}, {u"id", u"in"},
      {u"in", u"id"}, {u"no", u"nb"}, {u"nb", u"no"},  {u"de", u"de"},  {u"IW", u"IW"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deprecatedPartner(QString::fromUtf16(c.name)), QString::fromUtf16(c.expected));
  }
}

TEST(LocaleNamesTest, VerificationTriesTheCandidatesInOrder) {
  QStringList tried;
  const auto nothingPasses = [&tried](const QString& name) {
    tried << name;
    return false;
  };
  EXPECT_EQ(verifiedLocale(QStringLiteral("iw-il"), nothingPasses), std::nullopt);
  // The repeats are expected: after the name, its canonical form and its short form, the partner
  // of each is tried. A name without a partner comes back unchanged, so only iw yields something
  // new, he.
  EXPECT_EQ(tried, (QStringList{"iw-il", "iw_IL", "iw", "iw-il", "he", "iw_IL", "fallback"}));
}

TEST(LocaleNamesTest, VerificationReturnsTheFirstPassingCandidate) {
  const auto in = [](QStringList names) {
    return [names](const QString& name) { return names.contains(name); };
  };
  EXPECT_EQ(verifiedLocale("de", in({"de"})), "de");
  EXPECT_EQ(verifiedLocale("de-ch", in({"de", "de_CH"})), "de_CH");
  EXPECT_EQ(verifiedLocale("DE", in({"de"})), "de");
  // Neither he_IL nor he passes, so the match comes from the partner of the short form.
  EXPECT_EQ(verifiedLocale("he_IL", in({"iw"})), "iw");
  EXPECT_EQ(verifiedLocale("xx", in({"fallback"})), "fallback");
  // The short form leaves german whole, so it never turns into de.
  EXPECT_EQ(verifiedLocale("german", in({"de", "en", "fr", "it"})), std::nullopt);
  EXPECT_EQ(verifiedLocale("e", in({"de", "en", "fr", "it"})), std::nullopt);
}

}  // namespace
}  // namespace rododez::l10n::intl
