/*
 * Pins down the content of the four message tables and the list of getters that read them, so that
 * a lost key, a stray blank or a broken placeholder is noticed. Tables are fetched directly by
 * language code and inspected without loading a language, so the tests share no current locale and
 * can run in any order. The counts are exact on purpose: adding, removing or rewording a message
 * usually means updating a number or a list here together with the table. The last two tests cover
 * lookup and the reading of table data from JSON.
 */
#include "l10n/generated/intl/messages_all.h"
#include "l10n/generated/message_getters.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace rododez::l10n {
namespace {

const MessageLookup& table(const QString& language) {
  const MessageLookup* found = findExact(language);
  if (found == nullptr) {
    ADD_FAILURE() << "no table for " << language.toStdString();
    static const MessageLookup empty(QString(), {});
    return empty;
  }
  return *found;
}

QSet<QString> keySet(const MessageLookup& lookup) {
  const QStringList keys = lookup.keys();
  return {keys.begin(), keys.end()};
}

// Counts ordinary spaces only, so a text with a no-break space is not blank here. An empty text is
// excluded explicitly, since zero spaces would equal its size of zero.
bool isBlank(const QString& text) { return !text.isEmpty() && text.count(u' ') == text.size(); }

TEST(MessageTablesTest, SizesAndBlankTexts) {
  const struct {
    const char* language;
    qsizetype keys;
    qsizetype blanks;
    // These are part of blanks, not added to it: German has 31 blank texts, one of which is two
    // spaces long.
    qsizetype twoBlanks;
  } cases[] = {
      {"de", 264, 31, 1},
      {"en", 264, 2, 0},
      {"fr", 188, 32, 1},
      {"it", 188, 32, 3},
  };
  for (const auto& c : cases) {
    const MessageLookup& messages = table(c.language);
    EXPECT_EQ(messages.localeName(), c.language);
    EXPECT_EQ(messages.size(), c.keys) << c.language;
    qsizetype blanks = 0;
    qsizetype twoBlanks = 0;
    for (const QString& key : messages.keys()) {
      const QString text = *messages.lookup(key);
      // An empty text is not allowed in a table; where a message is meant to show nothing, it
      // holds one or more spaces.
      EXPECT_FALSE(text.isEmpty()) << c.language << " " << key.toStdString();
      blanks += isBlank(text) ? 1 : 0;
      twoBlanks += text == u"  " ? 1 : 0;
    }
    EXPECT_EQ(blanks, c.blanks) << c.language;
    EXPECT_EQ(twoBlanks, c.twoBlanks) << c.language;
  }
}

TEST(MessageTablesTest, FrenchAndItalianHoldTheSameSubsetOfTheGermanAndEnglishKeys) {
  const QSet<QString> de = keySet(table("de"));
  const QSet<QString> fr = keySet(table("fr"));
  EXPECT_EQ(de, keySet(table("en")));
  EXPECT_EQ(fr, keySet(table("it")));
  EXPECT_TRUE(de.contains(fr));
  // Agrees with the sizes checked above: 264 keys less 188 leaves 76.
  EXPECT_EQ((de - fr).size(), 76);
}

TEST(MessageTablesTest, KeysAreIdentifiers) {
  static const QRegularExpression identifier(QStringLiteral("^[A-Za-z0-9_]+$"));
  for (const QString& key : table("de").keys()) {
    EXPECT_TRUE(identifier.match(key).hasMatch()) << key.toStdString();
  }
}

TEST(MessageTablesTest, MostEnglishTextsAreTheirKey) {
  const MessageLookup& en = table("en");
  qsizetype sameAsKey = 0;
  for (const QString& key : en.keys()) {
    sameAsKey += *en.lookup(key) == key ? 1 : 0;
  }
  EXPECT_EQ(sameAsKey, 209);
}

// Each getter must have a unique key that is present in both German and English, and its built-in
// default must equal the English table's text. Reading a message with no table registered
// therefore gives the same as reading it in English.
TEST(MessageTablesTest, GettersCoverTheirKeysWithEnglishDefaults) {
  const std::span<const MessageGetter> getters = messageGetters();
  ASSERT_EQ(getters.size(), 176u);
  QSet<QString> keys;
  int defaultIsKey = 0;
  for (const MessageGetter& getter : getters) {
    const QString key = QString::fromUtf16(getter.key);
    const QString defaultText = QString::fromUtf16(getter.defaultText);
    EXPECT_FALSE(keys.contains(key)) << key.toStdString();
    keys.insert(key);
    defaultIsKey += defaultText == key ? 1 : 0;
    // Fatal, because the lookup result is dereferenced further down and an empty optional must not
    // be.
    ASSERT_TRUE(table("de").lookup(key).has_value()) << key.toStdString();
    ASSERT_TRUE(table("en").lookup(key).has_value()) << key.toStdString();
    EXPECT_EQ(*table("en").lookup(key), defaultText) << key.toStdString();
  }
  EXPECT_EQ(defaultIsKey, 137);
}

// Of the 76 keys that French and Italian lack, only these 23 have a getter, so only these can show
// a default or fallback text through S. Translating one means taking it off this list as well.
TEST(MessageTablesTest, FrenchAndItalianLackTheseReadKeys) {
  const QSet<QString> expected{
      "activationMessages_errorActivationCodeExpired",
      "activationMessages_errorIncorrectUserId",
      "activationMessages_errorIncorrectUseridOrActivationCode",
      "activationMessages_errorInvalidActivationCode",
      "activationMessages_errorVersionNotApproved",
      "activationMessages_msgAppRegistrationSuccess",
      "activationMessages_somethingWentWrongRestart",
      "deleteUser_labelDeletion",
      "errorRuntimeEventMessages_errorRuntimeCertificateLocked",
      "errorRuntimeEventMessages_errorRuntimeUserLocked",
      "loginError_errorAppDisabledContactSupport",
      "loginError_errorCertificateLocked",
      "loginError_errorInvalidPinLastAttempt",
      "loginError_errorInvalidUseridAttemptsLeft",
      "loginError_errorInvalidUseridLastAttempt",
      "loginError_errorLoginLockedMinsSec",
      "loginError_errorLoginLockedSec",
      "loginError_errorLoginUnknownCertificate",
      "loginError_errorOccurredContactSupport",
      "loginError_errorUnknownClientType",
      "loginError_errorUserLocked",
      "splashScreen_allRightsReservedToQuorvan",
      "tokenLoginError_tokenLoginErrorDataEmpty",
  };
  for (const char* language : {"fr", "it"}) {
    QSet<QString> missing;
    for (const MessageGetter& getter : messageGetters()) {
      const QString key = QString::fromUtf16(getter.key);
      if (!table(language).lookup(key)) {
        missing.insert(key);
      }
    }
    EXPECT_EQ(missing, expected) << language;
  }
}

// Every "%" in the tables belongs to one of these placeholders; any other is a slip.
TEST(MessageTablesTest, PlaceholderInventory) {
  // One row for each text containing a percent sign: texts is its number of %s and numbers its
  // number of %d.
  struct Placeholders {
    const char* language;
    const char* key;
    int texts;
    int numbers;
  };
  const Placeholders inventory[] = {
      {"de", "activationMessages_errorVersionNotApproved", 2, 0},
      {"de", "loginError_errorInvalidPinLeftAttempts", 0, 1},
      {"fr", "loginError_errorInvalidPinLeftAttempts", 0, 1},
      {"it", "loginError_errorInvalidPinLeftAttempts", 0, 1},
      {"de", "loginError_errorInvalidUseridAttemptsLeft", 0, 1},
      {"de", "loginError_errorLoginIncorrectPinAttemptLeft", 0, 1},
      {"de", "loginError_errorLoginLockedMinsSec", 0, 3},
      {"de", "loginError_errorLoginLockedSec", 0, 2},
      {"de", "loginError_errorWrongCredentialsAttempsLeft", 0, 1},
      {"fr", "loginError_errorWrongCredentialsAttempsLeft", 0, 1},
      {"it", "loginError_errorWrongCredentialsAttempsLeft", 0, 1},
  };
  int found = 0;
  for (const char* language : {"de", "en", "fr", "it"}) {
    const MessageLookup& messages = table(language);
    for (const QString& key : messages.keys()) {
      const QString text = *messages.lookup(key);
      if (!text.contains(u'%')) {
        continue;
      }
      ++found;
      const auto* entry =
          std::find_if(std::begin(inventory), std::end(inventory), [&](const Placeholders& p) {
            // Wrapping one side in string_view compares characters; two plain C strings would be
            // compared by address.
            return language == std::string_view(p.language) && key == QLatin1String(p.key);
          });
      // Fatal, because the entry is read in the next checks and the end of the array must not be.
      ASSERT_NE(entry, std::end(inventory)) << language << " " << key.toStdString();
      EXPECT_EQ(text.count(QStringLiteral("%s")), entry->texts) << key.toStdString();
      EXPECT_EQ(text.count(QStringLiteral("%d")), entry->numbers) << key.toStdString();
      // Catches what the two counts before it miss: a mistyped %n or a literal percent sign raises
      // the total above the sum of %s and %d.
      EXPECT_EQ(text.count(u'%'), entry->texts + entry->numbers) << key.toStdString();
    }
  }
  // Covers the other direction. Every text found has a row, and language and key together occur
  // once in the tables, so equal totals mean that no row is left without its text.
  EXPECT_EQ(found, static_cast<int>(std::size(inventory)));
}

TEST(MessageTablesTest, LookupIsExactAndCaseSensitive) {
  const MessageLookup& de = table("de");
  EXPECT_EQ(de.lookup("changePinScreen_changePinerrorPinMatchMessage"),
            QString("Passwort stimmt nicht überein."));
  // Differs from the key above only in the capital E of Error. The odd spelling is the real key,
  // and correcting it in one place alone would lose the text.
  EXPECT_EQ(de.lookup("changePinScreen_changePinErrorPinMatchMessage"), std::nullopt);
  EXPECT_EQ(de.lookup("LOGINSCREEN_LABELLOGIN"), std::nullopt);
  // A blank text counts as found; lookup itself does not treat it as missing.
  EXPECT_EQ(de.lookup("menu_item_help"), QString(" "));
}

TEST(MessageTablesTest, ReadingATableFileRejectsMalformedData) {
  // Rejected as a whole, without a partial table: no data, a list instead of an object, either
  // field missing, a message that is not a string, and JSON cut off before its closing braces.
  const char* malformed[] = {
      "",
      "[]",
      R"({"messages": {"a": "b"}})",
      R"({"localeName": "de"})",
      R"({"localeName": "de", "messages": {"a": 1}})",
      R"({"localeName": "de", "messages": {"a": "b")",
  };
  for (const char* json : malformed) {
    EXPECT_FALSE(MessageLookup::fromJson(json).has_value()) << json;
  }
  const auto good =
      MessageLookup::fromJson(R"({"localeName": "xx", "messages": {"b": " ", "a": "x\n\u00a0"}})");
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(good->localeName(), "xx");
  // The data lists b before a, so this shows that keys() comes back sorted and not in file order.
  EXPECT_EQ(good->keys(), (QStringList{"a", "b"}));
  EXPECT_EQ(good->lookup("a"), QString::fromUtf16(u"x\n\u00a0"));
}

}  // namespace
}  // namespace rododez::l10n
