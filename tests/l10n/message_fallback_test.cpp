// Where the chosen language's table holds no word for a text, the texts of the fallback languages
// the root view hands over at each load: the configured default first, then the other supported
// languages in their order.

#include "l10n/locale_services.h"
#include "l10n/message_snapshot.h"
#include "l10n/message_words.h"
#include "l10n_fixture.h"

namespace rododez::l10n::testing {
namespace {

using Getter = QString (S::*)() const;

class MessageFallbackTest : public L10nTest {};

const QStringList kVokasFallbacks{"de", "fr", "it"};
const QStringList kZephonFallbacks{"en", "de", "fr", "it"};

TEST_F(MessageFallbackTest, ATextWithoutAWordComesFromTheFirstFallbackThatWordsIt) {
  const struct {
    const char* language;
    const QStringList* fallbacks;
    Getter getter;
    const char16_t* expected;
  } cases[] = {
      // Absent from the French table: the default language's text.
      {"fr", &kVokasFallbacks, &S::loginError_errorUserLocked,
       u"Benutzer ist gesperrt. Bitte wenden Sie sich an den Support."},
      {"it", &kVokasFallbacks, &S::loginError_errorInvalidPinLastAttempt,
       u"Falsche PIN. Dies ist Ihr letzter Versuch."},
      // The key itself, and a misspelt copy of it, in the English table.
      {"en", &kZephonFallbacks, &S::update_now, u"Jetzt aktualisieren"},
      {"en", &kZephonFallbacks, &S::transactionScreen_secondsRemainingLabel,
       u"Sekunden verbleiben"},
      // A blank where a button, an entry or a page's text needs a word.
      {"de", &kZephonFallbacks, &S::welcome_screen_button, u"Get Started"},
      {"fr", &kZephonFallbacks, &S::menu_title_settings, u"Settings"},
      {"it", &kZephonFallbacks, &S::menu_item_help, u"Help"},
      {"de", &kZephonFallbacks, &S::menu_item_remove_device, u"Remove device"},
      {"fr", &kZephonFallbacks, &S::menu_button_logout, u"Logout"},
      {"it", &kZephonFallbacks, &S::update_popup_button_ok, u"OK"},
      {"de", &kZephonFallbacks, &S::dashboard_screen_content, u"Ready for Confirmation Request"},
      // The chosen language's own word stays, also where another language words it too.
      {"fr", &kVokasFallbacks, &S::activationScreen_labelUsername, u"Numéro de contrat"},
      {"de", &kZephonFallbacks, &S::welcome_screen_title, u"Welcome!"},
      {"en", &kZephonFallbacks, &S::dashboardScreen_pasteBtn, u"Insert"},
      // Blanks left on purpose stay: hints, and the closing word French does not need.
      {"fr", &kVokasFallbacks, &S::splashScreen_terms5, u" "},
      {"fr", &kVokasFallbacks, &S::activationScreen_enterUsername, u" "},
      {"it", &kVokasFallbacks, &S::changePinScreen_changePinCurrentPinFieldPlaceholder, u"  "},
      {"de", &kZephonFallbacks, &S::cancel, u" "},
      // No fallback words it either: the text as the language has it.
      {"en", &kZephonFallbacks, &S::activationScreen_enterUsername,
       u"activationScreen_enterUsername"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    S::load(AppLocale(QString::fromLatin1(c.language)), *c.fallbacks);
    EXPECT_EQ((S::current().*c.getter)(), QString::fromUtf16(c.expected));
  }
}

TEST_F(MessageFallbackTest, WithoutFallbacksEveryTextIsTheChosenLanguagesOwn) {
  S::load(AppLocale("fr"), kVokasFallbacks);
  S::load(AppLocale("fr"));
  EXPECT_EQ(S::current().loginError_errorUserLocked(), "loginError_errorUserLocked");
  S::load(AppLocale("de"));
  EXPECT_EQ(S::current().welcome_screen_button(), " ");
}

TEST_F(MessageFallbackTest, AFallbackTextIsKnownAgainAfterTheNextLanguageLoads) {
  S::load(AppLocale("fr"), kVokasFallbacks);
  const QString shown = S::current().loginError_errorUserLocked();
  const MessageSnapshot before = MessageSnapshot::take();
  S::load(AppLocale("de"), kVokasFallbacks);
  EXPECT_EQ(before.translate(shown), S::current().loginError_errorUserLocked());

  S::load(AppLocale("de"), kZephonFallbacks);
  const QString button = S::current().welcome_screen_button();
  const MessageSnapshot german = MessageSnapshot::take();
  S::load(AppLocale("en"), kZephonFallbacks);
  EXPECT_EQ(german.translate(button), QStringLiteral("Get Started"));
}

TEST_F(MessageFallbackTest, OnlyTheChosenLanguagesOwnWordCountsAsItsWord) {
  S::load(AppLocale("en"), kZephonFallbacks);
  EXPECT_EQ(currentLanguageWord(u"settingsScreen_settingsChangePin"), std::nullopt);
  EXPECT_EQ(currentLanguageWord(u"dashboardScreen_pasteBtn"), QStringLiteral("Insert"));
  S::load(AppLocale("fr"), kZephonFallbacks);
  EXPECT_EQ(currentLanguageWord(u"settingsScreen_settingsChangePin"),
            QStringLiteral("Modifier le mot de passe"));
  EXPECT_EQ(currentLanguageWord(u"menu_item_help"), std::nullopt);
  EXPECT_EQ(currentLanguageWord(u"loginError_errorUserLocked"), std::nullopt);
}

TEST(MessageWords, AKeyOrABlankIsNoWord) {
  EXPECT_TRUE(readsAsWord("Get Started"));
  EXPECT_TRUE(readsAsWord("OK"));
  EXPECT_TRUE(readsAsWord("%d"));
  EXPECT_TRUE(readsAsWord(QString::fromUtf16(u"Numéro_de contrat")));
  EXPECT_FALSE(readsAsWord("update_now"));
  EXPECT_FALSE(readsAsWord("transactonScreen_secondsRemainingLabel"));
  EXPECT_FALSE(readsAsWord(" "));
  EXPECT_FALSE(readsAsWord(QString::fromUtf16(u"\u00a0")));
  EXPECT_FALSE(readsAsWord(""));
}

TEST(LocaleFallbacks, TheDefaultLanguageComesFirstThenTheOtherSupportedOnesInTheirOrder) {
  const struct {
    const char* defaultLanguage;
    QStringList supported;
    QStringList expected;
  } cases[] = {
      {"de", {"de", "fr", "it"}, {"de", "fr", "it"}},
      {"en", {"en", "de", "fr", "it"}, {"en", "de", "fr", "it"}},
      {"fr", {"de", "fr", "it"}, {"fr", "de", "it"}},
      // A default that is not supported is no fallback; a language without a table neither.
      {"en", {"de", "es", "it"}, {"de", "it"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.defaultLanguage);
    LocaleServices services([&c] { return QString::fromLatin1(c.defaultLanguage); });
    EXPECT_TRUE(services.fallbackLanguages().isEmpty());
    QList<AppLocale> supported;
    for (const QString& language : c.supported) supported.append(AppLocale(language));
    services.resolutionCallback(AppLocale("it"), supported);
    EXPECT_EQ(services.fallbackLanguages(), c.expected);
  }
}

}  // namespace
}  // namespace rododez::l10n::testing
