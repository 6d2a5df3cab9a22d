/*
 * Pins the localised texts: some getters are checked against literal wording, the whole list from
 * messageGetters() against the table of each language, and a few against the default a getter
 * falls back to when its key is missing. A test calls useLanguage with a language code, gets the S
 * instance to read and calls the getters on it, by name or through member pointers. Comparisons
 * are exact, so a lost blank or a swapped apostrophe fails. An intended change of wording
 * therefore has to be made in the message table and in the expectation here.
 */
#include "l10n/generated/intl/messages_all.h"
#include "l10n/generated/message_getters.h"
#include "l10n_fixture.h"

#include <QSet>

#include <utility>

namespace rododez::l10n::testing {
namespace {

using Getter = QString (S::*)() const;

// Empty because set-up and tear-down come from L10nTest; deriving only gives these tests a suite
// name of their own.
class MessagesTest : public L10nTest {};

// Texts with the characters that are easy to lose: line breaks, no-break spaces, typographic
// apostrophes, guillemets, bullets, leading and trailing blanks.
TEST_F(MessagesTest, SpotTexts) {
  // Rows that expect a key instead of words, such as French loginError_errorUserLocked, pin the
  // default given when the language has no text for that key.
  const struct {
    const char* language;
    Getter getter;
    const char16_t* expected;
  } cases[] = {
      {"de", &S::createNewPinScreen_yourPinMustBeAtLeast,
       u"Hinweis:\n\n\u2022 Mindestens 8 Zeichen\n\u2022 Gross- und Kleinbuchstaben\n\u2022 "
       u"Mindestens eine Ziffer oder ein Sonderzeichen"},
      {"fr", &S::createNewPinScreen_yourPinMustBeAtLeast,
       u"Remarque:\n\n- Au moins 8 caractères\n- Majuscules et minuscules\n- Au moins un chiffre "
       u"ou un caractère spécial"},
      {"de", &S::settingsScreen_allAccountsWillDeleted,
       u"Alle aktivierten Verträge werden gelöscht.\u00a0"},
      {"fr", &S::settingsScreen_allAccountsWillDeleted,
       u"Tous les contrats activés vont être supprimés."},
      {"fr", &S::loginError_errorWrongCredentialsAttempsLeft,
       u"Vous avez encore %d tentative(s).\u00a0"},
      {"it", &S::loginError_errorInvalidPinLeftAttempts,
       u"Login fallito\nHa ancora %d tentativo/i."},
      {"de", &S::loginError_errorLoginLockedSec,
       u"Anmeldeversuche: %d. Anmeldung für %d Sekunde(n) gesperrt."},
      {"fr", &S::activationScreen_getActivationCode, u"Demander un code d\u2019activation"},
      {"fr", &S::loginError_errorConnectionNotEstablished,
       u"Aucune connexion avec l\u2019e-banking n\u2019a pu être établie. Veuillez réessayer "
       u"ultérieurement."},
      {"fr", &S::no_internet_message,
       u"Aucune connexion avec e-banking n'a pu être établie. Veuillez réessayer ultérieurement."},
      {"it", &S::deleteUser_msgConfirmationResetToDefaultSettings,
       u"Si desidera veramente ripristinare le impostazioni predefinite dell\u2019app? "
       u"L\u2019azione "
       u"è irreversibile e non è possibile recuperare i dati degli account cancellati!"},
      {"de", &S::sendTransactionScreen_description3,
       u"Klicken Sie auf \u00abEinfügen\u00bb, um den Bestätigungscode im untenstehenden Feld "
       u"\u00abEingabe Bestätigungscode\u00bb einzugeben."},
      {"fr", &S::welcomeScreen_welcome, u"App \u00abBanque Skelmar Rododez\u00bb"},
      {"it", &S::splashScreen_terms1,
       u"Con il pulsante \u00abAccetta\u00bb conferma di aver letto le "},
      {"de", &S::splashScreen_terms4, u" Nutzungsbedingungen"},
      {"it", &S::tokenLoginError_UsernameEmpty,
       u" Inserisca il numero del suo contratto e-banking"},
      {"de", &S::transaction_screen_tms_accept_content, u"Transaction Accepted "},
      {"it", &S::activationScreen_enterActivationCode, u"  "},
      {"fr", &S::activationScreen_enterActivationCode, u" "},
      {"en", &S::activationScreen_labelUsername, u"activationScreen_labelUsername"},
      {"en", &S::transactionScreen_secondsRemainingLabel,
       u"transactonScreen_secondsRemainingLabel"},
      {"de", &S::transactionScreen_secondsRemainingLabel, u"Sekunden verbleiben"},
      {"en", &S::titlebar_displayName, u"Skelmar Bank Rododez"},
      {"de", &S::titlebar_displayName, u"Skelmar Bank Rododez"},
      {"fr", &S::titlebar_displayName, u"Banque Skelmar Rododez"},
      {"it", &S::titlebar_displayName, u"Banca Skelmar Rododez"},
      {"de", &S::menu_item_help, u" "},
      {"en", &S::menu_item_help, u"Help"},
      {"de", &S::transaction_screen_tms_declined_content, u"Transaction declined!"},
      {"de", &S::welcome_screen_title, u"Welcome!"},
      {"en", &S::welcome_screen_content, u"Tap 'Get Started' to accept our Terms of service"},
      {"de", &S::splashScreen_allRightsReservedToQuorvan,
       u"Alle Rechte vorbehalten. Skelmar Bank Rododez"},
      {"fr", &S::splashScreen_allRightsReservedToQuorvan,
       u"splashScreen_allRightsReservedToQuorvan"},
      {"fr", &S::loginError_errorUserLocked, u"loginError_errorUserLocked"},
      {"it", &S::activationMessages_errorVersionNotApproved,
       u"activationMessages_errorVersionNotApproved"},
      {"de", &S::changePinScreen_changePinerrorPinMatchMessage, u"Passwort stimmt nicht überein."},
      {"de", &S::dashboardScreen_pasteBtn, u"Einfügen"},
      {"en", &S::dashboardScreen_pasteBtn, u"Insert"},
      {"it", &S::downloading, u"Scaricando"},
      {"it", &S::changePinScreen_changePinButtonText, u"Modifica la password"},
  };
  for (const auto& c : cases) {
    // Fetched anew for each row, because neighbouring rows switch language and a reference kept
    // from an earlier row might not stand for the new one.
    const S& s = useLanguage(c.language);
    // The parentheses around s.*c.getter are required: the call operator binds tighter than .* and
    // would otherwise be applied to the pointer itself.
    EXPECT_EQ((s.*c.getter)(), QString::fromUtf16(c.expected))
        << c.language << " " << QString::fromUtf16(c.expected).toStdString();
  }
}

// Covers the getters that SpotTexts does not list. It compares two routes to the same text, the
// getter and a direct table lookup, so it finds a getter wired to a wrong key or default, but not
// a wrong translation.
TEST_F(MessagesTest, EveryGetterGivesTheTableTextOrItsDefault) {
  for (const char* language : {"de", "en", "fr", "it"}) {
    const S& s = useLanguage(language);
    // Dereferenced without a check, so each of the four codes must have a table under exactly that
    // name.
    const MessageLookup& table = *findExact(language);
    for (const MessageGetter& getter : messageGetters()) {
      const QString key = QString::fromUtf16(getter.key);
      // The default replaces only a missing key. A key present with a blank text keeps that blank,
      // which is why blank labels need the separate test further down.
      const QString expected = table.lookup(key).value_or(QString::fromUtf16(getter.defaultText));
      EXPECT_EQ((s.*getter.getter)(), expected) << language << " " << key.toStdString();
    }
  }
}

// The start-failure panel (heading, Retry, Close) and the update prompt's titles read as words in
// every language, never as the key.
TEST_F(MessagesTest, TheStartFailurePanelAndTheUpdateTitlesNeverShowTheirKey) {
  // The key is repeated as plain text so that the test can tell a translation from a getter that
  // fell back to its key. A table that holds the key as its text would be caught the same way.
  const struct {
    Getter getter;
    const char* key;
    const char16_t* de;
    const char16_t* en;
    const char16_t* fr;
    const char16_t* it;
  } cases[] = {
      {&S::loginError_errorAppUninitialized, "loginError_errorAppUninitialized",
       u"Die App ist nicht korrekt initialisiert, bitte starten Sie die App neu.",
       u"The app is not initialised correctly. Please restart the app.",
       u"L\u2019application n\u2019est pas initialisée correctement. Veuillez redémarrer "
       u"l\u2019application.",
       u"L'app non è inizializzata correttamente. Si prega di riavviare l'app."},
      {&S::transaction_screen_tms_connection_lost_retry,
       "transaction_screen_tms_connection_lost_retry", u"Retry", u"Retry", u"Retry", u"Retry"},
      {&S::splashScreen_retry, "splashScreen_retry", u"Erneut versuchen", u"Retry", u"Réessayer",
       u"Riprova"},
      {&S::nonce_screen_close_button, "nonce_screen_close_button", u"Schließen", u"Close",
       u"Fermer", u"Chiudere"},
      {&S::update_available_title, "update_available_title", u"Update verfügbar",
       u"Update available", u"Mise à jour disponible", u"Aggiornamento disponibile"},
      {&S::update_necessary_title, "update_necessary_title", u"Update notwendig",
       u"Update required", u"Mise à jour nécessaire", u"Aggiornamento necessario"},
  };
  for (const auto& c : cases) {
    // Turns the four text columns into pairs with their language code, so that one loop body
    // serves them and a failure message can name the language.
    const std::pair<const char*, const char16_t*> languages[] = {
        {"de", c.de}, {"en", c.en}, {"fr", c.fr}, {"it", c.it}};
    for (const auto& [language, expected] : languages) {
      const QString text = (useLanguage(language).*c.getter)();
      // Not redundant beside the exact comparison: if someone pasted the key into the expected
      // column to get the test passing, this line would still fail.
      EXPECT_NE(text, QLatin1String(c.key)) << language;
      EXPECT_EQ(text, QString::fromUtf16(expected)) << language << " " << c.key;
    }
  }
}

// The getters used here have their own key as default, so a missing translation is recognisable. A
// German or English sentence in its place would mean that the lookup had moved on to another
// table.
TEST_F(MessagesTest, MissingKeysGiveTheDefaultNeverAnotherLanguage) {
  const S& s = useLanguage("fr");
  EXPECT_EQ(s.loginError_errorUserLocked(), "loginError_errorUserLocked");
  EXPECT_EQ(s.loginError_errorInvalidPinLastAttempt(), "loginError_errorInvalidPinLastAttempt");
  EXPECT_EQ(s.deleteUser_labelDeletion(), "deleteUser_labelDeletion");
  EXPECT_EQ(s.tokenLoginError_tokenLoginErrorDataEmpty(),
            "tokenLoginError_tokenLoginErrorDataEmpty");
  // German is registered as well, and still not consulted.
  useLanguage("de");
  // Going straight from German to Italian would expose a text carried over from the language used
  // just before.
  EXPECT_EQ(useLanguage("it").loginError_errorUserLocked(), "loginError_errorUserLocked");
}

// Blank texts show as empty labels; only these read keys may have them.
TEST_F(MessagesTest, OnlyTheseReadKeysAreBlank) {
  // Kept as a set because only membership counts. A key belongs here when its text consists of
  // white space alone; adding one means accepting an empty label on screen.
  const QSet<QString> common{
      "activationScreen_enterActivationCode",
      "activationScreen_enterUsername",
      "activationSuccessView_msgActivationSuccess",
      "changePinScreen_changePinConfirmPinFieldPlaceholder",
      "changePinScreen_changePinCurrentPinFieldPlaceholder",
      "changePinScreen_changePinNewPinFieldPlaceholder",
      "createNewPinScreen_confirmPin",
      "createNewPinScreen_eightDigits",
      "createNewPinScreen_enterNewPin",
      "createNewPinScreen_threeDifferentDigits",
      "createNewPinScreen_withMinimumOf",
      "loginScreen_enterYourPin",
      "menu_button_logout",
      "menu_item_help",
      "menu_item_remove_device",
      "menu_title_settings",
      "update_popup_button_ok",
      "welcome_screen_button",
      "welcome_screen_content",
      "app_update_warning_content",
      "cancel",
      "dashboard_screen_content",
      "device_unlinked_error_message",
  };
  // QSet's + is a union, so these two languages allow the 23 common keys and splashScreen_terms5,
  // 24 in all.
  const QSet<QString> frenchAndItalian = common + QSet<QString>{"splashScreen_terms5"};
  // English has words for nearly all of the common keys, so its row lists just two instead of
  // building on the shared set.
  const struct {
    const char* language;
    QSet<QString> blank;
  } cases[] = {
      {"de", common},
      {"en", {"app_update_warning_content", "cancel"}},
      {"fr", frenchAndItalian},
      {"it", frenchAndItalian},
  };
  for (const auto& c : cases) {
    const S& s = useLanguage(c.language);
    QSet<QString> blank;
    for (const MessageGetter& getter : messageGetters()) {
      const QString text = (s.*getter.getter)();
      // trimmed() also strips no-break spaces, so a text made only of those counts as blank too.
      if (text.trimmed().isEmpty()) {
        // Blank still means at least one character: " " passes and "" fails. An entirely empty
        // text is not accepted even for the listed keys.
        EXPECT_FALSE(text.isEmpty()) << c.language;
        blank.insert(QString::fromUtf16(getter.key));
      }
    }
    // Equality works in both directions. A text that has become blank fails, and so does a listed
    // key that has gained words, which keeps the list from going stale.
    EXPECT_EQ(blank, c.blank) << c.language;
  }
}

TEST_F(MessagesTest, WelcomeParagraphJoinsTheTermsAsWritten) {
  // Joins the five parts with no separator, so the spacing between them comes from blanks inside
  // the texts themselves. The full stop is added here and belongs to no translation.
  const auto paragraph = [](const S& s) {
    return s.splashScreen_terms1() + s.splashScreen_terms2() + s.splashScreen_terms3() +
           s.splashScreen_terms4() + s.splashScreen_terms5() + u'.';
  };
  // The two blanks are expected: German terms4 itself starts with one, as SpotTexts pins, and the
  // other comes from the text before it.
  EXPECT_TRUE(paragraph(useLanguage("de")).contains(u"die  Nutzungsbedingungen akzeptieren."));
  // French terms5 is blank, which leaves a space between the last word and the full stop.
  EXPECT_TRUE(paragraph(useLanguage("fr")).endsWith(u"conditions d\u2019utilisation ."));
  // English has no text for these five keys, so their defaults are strung together.
  EXPECT_EQ(paragraph(useLanguage("en")),
            "splashScreen_terms1splashScreen_terms2splashScreen_terms3splashScreen_terms4"
            "splashScreen_terms5.");
}

// Needs a state in which no language has been chosen yet, so the test must not call useLanguage
// first.
TEST_F(MessagesTest, ReadingBeforeTheFirstLoadGivesDefaults) {
  // Whatever instance is current, with no locale name set every getter gives its default.
  EXPECT_EQ(S::current().loginScreen_labelLogin(), "loginScreen_labelLogin");
  // Shows that a default is not necessarily the key: for cancel it is a single blank.
  EXPECT_EQ(S::current().cancel(), " ");
}

}  // namespace
}  // namespace rododez::l10n::testing
