/*
 * Checks the texts that are put together at run time: placeholders filled with values, messages
 * chosen by the number of attempts left or by the length of a lock, and dates in the language's
 * numeric form. Apart from the plain filling and the dates given an explicit locale name, results
 * depend on the language made current beforehand, so the tests load one before they ask for a
 * text. The fixture's useLanguage passes no fallback languages, which is why a message missing
 * from a table shows up here as its key.
 */
#include "l10n/message_format.h"
#include "l10n_fixture.h"

namespace rododez::l10n::testing {
namespace {

class MessageFormatTest : public L10nTest {};

// Values are used up from left to right, one for each %s or %d. In %%d the first percent sign is
// not followed by s or d and stays as text, then %d takes the 7, giving %7; there is no escape for
// a percent sign as in printf.
TEST_F(MessageFormatTest, FillsPlaceholdersInOrderWithoutFormattingTheText) {
  const struct {
    const char16_t* text;
    QList<PlaceholderValue> values;
    const char16_t* expected;
  } cases[] = {
      {u"Version %s dieser App %s ist nicht genehmigt.",
       {QString("3.1.25"), QString("A")},
       u"Version 3.1.25 dieser App A ist nicht genehmigt."},
      {u"%d min %d s", {qint64{1}, qint64{0}}, u"1 min 0 s"},
      {u"%d", {qint64{-3}}, u"-3"},
      {u"%d", {qint64{12345}}, u"12345"},
      // Values are inserted as they are, never scanned again.
      {u"%s and %d", {QString("%d"), qint64{5}}, u"%d and 5"},
      // Placeholders without a value stay; values without a placeholder are dropped.
      {u"a %d b %d", {qint64{1}}, u"a 1 b %d"},
      {u"no placeholder", {qint64{1}}, u"no placeholder"},
      // Any other "%" is text.
      {u"100% %x %n %", {qint64{7}}, u"100% %x %n %"},
      {u"%%d", {qint64{7}}, u"%7"},
      {u"Login fehlgeschlagen\nSie haben noch %d Versuch(e).\u00a0",
       {qint64{3}},
       u"Login fehlgeschlagen\nSie haben noch 3 Versuch(e).\u00a0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fillPlaceholders(QString::fromUtf16(c.text), c.values),
              QString::fromUtf16(c.expected))
        << QString::fromUtf16(c.text).toStdString();
  }
}

// Zero and below give the disabled text, exactly one gives the last-attempt text, and from two on
// the count is filled in. Both edges have rows, -1 and 0 on one side and 1 and 2 on the other.
// Where a language lacks the message, or its text is just the key as in English, there is no
// placeholder and the count is dropped without an error.
TEST_F(MessageFormatTest, AttemptsLeftChoosesDisabledLastOrCount) {
  const struct {
    const char* language;
    AttemptsFailure failure;
    int attemptsLeft;
    const char16_t* expected;
  } cases[] = {
      {"de", AttemptsFailure::invalidPin, -1,
       u"Die App ist deaktiviert. Bitte wenden Sie sich an den Support."},
      {"de", AttemptsFailure::invalidPin, 0,
       u"Die App ist deaktiviert. Bitte wenden Sie sich an den Support."},
      {"de", AttemptsFailure::invalidPin, 1, u"Falsche PIN. Dies ist Ihr letzter Versuch."},
      {"de", AttemptsFailure::invalidPin, 2, u"Login fehlgeschlagen\nSie haben noch 2 Versuch(e)."},
      {"de", AttemptsFailure::invalidPin, 3, u"Login fehlgeschlagen\nSie haben noch 3 Versuch(e)."},
      {"de", AttemptsFailure::invalidPin, 12,
       u"Login fehlgeschlagen\nSie haben noch 12 Versuch(e)."},
      {"de", AttemptsFailure::invalidUserId, 1,
       u"Falsche Benutzer-ID. Dies ist Ihr letzter Versuch."},
      {"de", AttemptsFailure::invalidUserId, 4, u"Falsche Benutzer-ID. Noch 4 Versuche."},
      {"de", AttemptsFailure::wrongCredentials, 1, u"Dies ist Ihr letzter Versuch."},
      {"de", AttemptsFailure::wrongCredentials, 2, u"Sie haben noch 2 Versuch(e)."},
      {"fr", AttemptsFailure::invalidPin, 0, u"loginError_errorAppDisabledContactSupport"},
      {"fr", AttemptsFailure::invalidPin, 1, u"loginError_errorInvalidPinLastAttempt"},
      {"fr", AttemptsFailure::invalidPin, 2,
       u"Échec de la connexion\nVous avez encore 2 tentative(s)."},
      {"fr", AttemptsFailure::wrongCredentials, 5, u"Vous avez encore 5 tentative(s).\u00a0"},
      {"it", AttemptsFailure::wrongCredentials, 1, u"Questo è il vostro ultimo tentativo."},
      {"it", AttemptsFailure::invalidUserId, 3, u"loginError_errorInvalidUseridAttemptsLeft"},
      {"en", AttemptsFailure::invalidPin, 2, u"loginError_errorInvalidPinLeftAttempts"},
  };
  for (const auto& c : cases) {
    // Needed in each row, since attemptsLeftText takes no language and reads whichever one is
    // current.
    useLanguage(c.language);
    EXPECT_EQ(attemptsLeftText(c.failure, c.attemptsLeft), QString::fromUtf16(c.expected))
        << c.language << " " << c.attemptsLeft;
  }
}

// Up to 59 seconds the text with seconds alone is used; from 60 on it is split into minutes and
// seconds. There is no step to hours: 3725 seconds become 62 minutes and 5 seconds. An exact
// minute still names its 0 seconds.
TEST_F(MessageFormatTest, LockTimeInSecondsOrMinutesAndSeconds) {
  const struct {
    const char* language;
    int attempts;
    int seconds;
    const char16_t* expected;
  } cases[] = {
      {"de", 2, 59, u"Anmeldeversuche: 2. Anmeldung für 59 Sekunde(n) gesperrt."},
      {"de", 2, 0, u"Anmeldeversuche: 2. Anmeldung für 0 Sekunde(n) gesperrt."},
      {"de", 2, 60, u"Anmeldeversuche: 2. Login für 1 Minute(n) und 0 Sekunde(n) gesperrt."},
      {"de", 2, 150, u"Anmeldeversuche: 2. Login für 2 Minute(n) und 30 Sekunde(n) gesperrt."},
      {"de", 5, 3725, u"Anmeldeversuche: 5. Login für 62 Minute(n) und 5 Sekunde(n) gesperrt."},
      {"fr", 2, 30, u"loginError_errorLoginLockedSec"},
      {"it", 2, 90, u"loginError_errorLoginLockedMinsSec"},
  };
  for (const auto& c : cases) {
    useLanguage(c.language);
    EXPECT_EQ(loginLockedText(c.attempts, c.seconds), QString::fromUtf16(c.expected))
        << c.language << " " << c.seconds;
  }
}

// The French table lacks this message and the English one holds only the key, so both show the key
// and the version and app values do not appear.
TEST_F(MessageFormatTest, VersionNotApproved) {
  useLanguage("de");
  EXPECT_EQ(versionNotApprovedText("3.1.25", "A"),
            "Version 3.1.25 dieser App A ist nicht genehmigt.");
  // A version text is never read as a format.
  EXPECT_EQ(versionNotApprovedText("%s", "%d"), "Version %s dieser App %d ist nicht genehmigt.");
  useLanguage("fr");
  EXPECT_EQ(versionNotApprovedText("3.1.25", "A"), "activationMessages_errorVersionNotApproved");
  useLanguage("en");
  EXPECT_EQ(versionNotApprovedText("3.1.25", "A"), "activationMessages_errorVersionNotApproved");
}

TEST_F(MessageFormatTest, DatesUseTheLanguagesNumericYearMonthDay) {
  // Day and month differ and both have one digit, so the rows tell apart the order of the fields
  // and whether a zero is put in front: French pads to 05/03, German and Italian do not.
  const QDate date(2024, 3, 5);
  const struct {
    const char* localeName;
    const char* expected;
  } cases[] = {
      {"en", "3/5/2024"}, {"de", "5.3.2024"},    {"fr", "05/03/2024"},
      {"it", "5/3/2024"}, {"de_CH", "5.3.2024"}, {"fr_CH", "05/03/2024"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatDateYMd(date, c.localeName), c.expected) << c.localeName;
  }
  // Only the year is checked for es, a language without its own message table; the layout is left
  // open.
  EXPECT_TRUE(formatDateYMd(date, "es").contains("2024"));

  // Without a locale name the date follows the current one, here de_CH, which is written like
  // German. Loading English then changes the result of the same call.
  S::load(AppLocale("de", std::nullopt, "CH"));
  EXPECT_EQ(formatDateYMd(QDate(2024, 12, 31)), "31.12.2024");
  useLanguage("en");
  EXPECT_EQ(formatDateYMd(QDate(2024, 12, 31)), "12/31/2024");
}

}  // namespace
}  // namespace rododez::l10n::testing
