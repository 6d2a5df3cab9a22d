/*
 * Follows a locale from the device's wish to the texts on screen. LocaleServices picks one of the
 * supported locales, AppLocalizationDelegate or S::load makes it current, and the texts are then
 * read through S::current(). Loading registers message tables in a registry that is one shared
 * instance, which the fixture resets around each test so that registrations and the current name
 * do not leak from one test to the next. The remaining tests cover AppLocale's names and tags and
 * the way a name leads to a table.
 */
#include "l10n/app_localization_delegate.h"
#include "l10n/generated/intl/messages_all.h"
#include "l10n/locale_services.h"
#include "l10n_fixture.h"

#include <QStringList>

namespace rododez::l10n::testing {
namespace {

QList<AppLocale> locales(const QStringList& languages) {
  QList<AppLocale> result;
  for (const QString& language : languages) {
    result << AppLocale(language);
  }
  return result;
}

// One row of the resolution table. The expected locale is also what currentLocale() must report
// afterwards, and supported is in order of preference, since its first usable entry is the last
// resort before English.
struct ResolutionCase {
  const char* name;
  std::optional<AppLocale> device;
  QStringList supported;
  QString defaultLanguage;
  AppLocale expected;
};

class LocaleResolutionTest : public L10nTest {};

TEST_F(LocaleResolutionTest, ChoosesByDeviceLanguageThenDefaultThenFirst) {
  const ResolutionCase cases[] = {
      {"device language with country",
       AppLocale("de", std::nullopt, "CH"),
       {"de", "fr", "it", "en"},
       "de",
       AppLocale("de")},
      {"device language ignores the order of the default",
       AppLocale("it", std::nullopt, "CH"),
       {"de", "fr", "it"},
       "de",
       AppLocale("it")},
      {"device language's script and country play no part",
       AppLocale("fr", "Latn", "CA"),
       {"de", "fr"},
       "de",
       AppLocale("fr")},
      {"unsupported device language, supported default",
       AppLocale("es"),
       {"de", "fr", "it"},
       "fr",
       AppLocale("fr")},
      {"unsupported device language, unsupported default",
       AppLocale("es"),
       {"de", "it"},
       "en",
       AppLocale("de")},
      {"language codes compare case-sensitively",
       AppLocale("FR"),
       {"de", "fr"},
       "it",
       AppLocale("de")},
      {"no device locale, supported default",
       std::nullopt,
       {"de", "fr", "it"},
       "fr",
       AppLocale("fr")},
      {"no device locale, unsupported default", std::nullopt, {"it", "fr"}, "en", AppLocale("it")},
      {"a configured language without a table is passed over",
       AppLocale("es"),
       {"es", "fr"},
       "es",
       AppLocale("fr")},
      {"no usable configured language", AppLocale("de"), {}, "de", AppLocale("en")},
  };
  for (const auto& c : cases) {
    // Each row gets its own services object because the chosen locale is remembered in it; a
    // shared one would fail the check that nothing is current before the first resolution.
    LocaleServices services([&c] { return c.defaultLanguage; });
    EXPECT_EQ(services.currentLocale(), std::nullopt) << c.name;
    // For example, device es with supported de and it and default en matches neither by device nor
    // by default, so the first supported entry, de, is chosen.
    const AppLocale chosen = services.resolutionCallback(c.device, locales(c.supported));
    EXPECT_EQ(chosen, c.expected) << c.name << ": " << chosen.toLanguageTag().toStdString();
    EXPECT_EQ(services.currentLocale(), c.expected) << c.name;
  }
}

TEST_F(LocaleResolutionTest, ReadsTheDefaultLanguageWhenResolving) {
  QString configured;
  LocaleServices services([&configured] { return configured; });
  // The value is set after construction and the callback captures it by reference, so this passes
  // only if the default is asked for at resolution time and not copied in the constructor.
  configured = QStringLiteral("it");
  EXPECT_EQ(services.resolutionCallback(std::nullopt, locales({"de", "it"})), AppLocale("it"));
  EXPECT_EQ(services.resolutionCallback(AppLocale("de"), locales({"de", "it"})), AppLocale("de"));
  EXPECT_EQ(services.currentLocale(), AppLocale("de"));
}

// Resolution answers with the supported entry de rather than the device's de-CH, so the registry's
// current name ends up as de. Loading a Swiss locale directly keeps the country instead, as
// LoadMakesTheCanonicalNameCurrent shows.
TEST_F(LocaleResolutionTest, ResolvedSwissGermanDeviceShowsGermanTexts) {
  LocaleServices services([] { return QStringLiteral("de"); });
  const AppLocale chosen = services.resolutionCallback(AppLocale::fromLanguageTag("de-CH"),
                                                       locales({"de", "fr", "it", "en"}));
  const AppLocalizationDelegate delegate;
  ASSERT_TRUE(delegate.isSupported(chosen));
  delegate.load(chosen);
  EXPECT_EQ(intl::MessageRegistry::instance().currentLocale(), "de");
  EXPECT_EQ(S::current().loginScreen_labelLogin(), "Anmelden");
}

// Only the language code decides, compared with case: script and country are ignored, and DE is
// refused although initializeMessages would accept that name.
TEST_F(LocaleResolutionTest, DelegateSupportsTheFourLanguagesOnly) {
  const struct {
    AppLocale locale;
    bool supported;
  } cases[] = {
      {AppLocale("en"), true},
      {AppLocale("de"), true},
      {AppLocale("fr"), true},
      {AppLocale("it"), true},
      {AppLocale("de", "Latn", "CH"), true},
      {AppLocale("it", std::nullopt, ""), true},
      {AppLocale("DE"), false},
      {AppLocale("es"), false},
      {AppLocale("german"), false},
      {AppLocale(""), false},
  };
  const AppLocalizationDelegate delegate;
  for (const auto& c : cases) {
    EXPECT_EQ(delegate.isSupported(c.locale), c.supported)
        << c.locale.toLanguageTag().toStdString();
  }
  // The comparison includes the order, so moving a language in the list breaks this check even if
  // the set stays the same.
  EXPECT_EQ(AppLocalizationDelegate::supportedLanguages(), (QStringList{"en", "de", "fr", "it"}));
  EXPECT_FALSE(delegate.shouldReload(AppLocalizationDelegate()));
}

// Old codes are replaced when the name is built: iw reads as he, mo as ro, country DD as DE and FX
// as FR. The name and the tag differ in more than their separator: with an empty country the name
// drops the script too, so zh with Hant gives zh, but the tag keeps zh-Hant.
TEST_F(LocaleResolutionTest, LocaleNamesAndDeprecatedCodes) {
  const struct {
    AppLocale locale;
    const char* name;
    const char* tag;
  } cases[] = {
      {AppLocale("de"), "de", "de"},
      {AppLocale("de", std::nullopt, ""), "de", "de"},
      {AppLocale("de", std::nullopt, "CH"), "de_CH", "de-CH"},
      {AppLocale("zh", "Hant", "TW"), "zh_Hant_TW", "zh-Hant-TW"},
      {AppLocale("zh", "Hant", ""), "zh", "zh-Hant"},
      {AppLocale("iw", std::nullopt, "IL"), "he_IL", "he-IL"},
      {AppLocale("mo"), "ro", "ro"},
      {AppLocale("de", std::nullopt, "DD"), "de_DE", "de-DE"},
      {AppLocale("fr", std::nullopt, "FX"), "fr_FR", "fr-FR"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.locale.localeName(), c.name);
    EXPECT_EQ(c.locale.toLanguageTag(), c.tag);
  }
}

TEST_F(LocaleResolutionTest, ReadsPlatformLanguageTags) {
  EXPECT_EQ(AppLocale::fromLanguageTag("de-CH"), AppLocale("de", std::nullopt, "CH"));
  EXPECT_EQ(AppLocale::fromLanguageTag("fr"), AppLocale("fr"));
  EXPECT_EQ(AppLocale::fromLanguageTag("zh_Hant_TW"), AppLocale("zh", "Hant", "TW"));
  EXPECT_EQ(AppLocale::fromLanguageTag("es-419"), AppLocale("es", std::nullopt, "419"));
  // An empty tag gives no locale at all, not one with an empty language.
  EXPECT_EQ(AppLocale::fromLanguageTag(""), std::nullopt);
}

TEST_F(LocaleResolutionTest, InitializeMessagesFindsTablesByNameCanonicalOrShortForm) {
  const struct {
    const char* name;
    bool fits;
  } cases[] = {
      {"de", true},  {"DE", true},      {"de_CH", true}, {"de-CH", true}, {"it_IT", true},
      {"es", false}, {"german", false}, {"e", false},    {"", false},     {"fallback", false},
  };
  for (const auto& c : cases) {
    // Without this reset the tables registered by earlier rows would still be listed, and the
    // isEmpty check of a row that does not fit would fail.
    intl::MessageRegistry::instance().resetForTesting();
    EXPECT_EQ(initializeMessages(c.name), c.fits) << c.name;
    EXPECT_EQ(intl::MessageRegistry::instance().registeredLocales().isEmpty(), !c.fits) << c.name;
  }
  // The exact search does none of the name conversion that let DE and de_CH succeed above. It also
  // does not depend on registration: the last row left the registry empty, and de is still found.
  EXPECT_EQ(findExact("DE"), nullptr);
  EXPECT_EQ(findExact("de_CH"), nullptr);
  ASSERT_NE(findExact("de"), nullptr);
  EXPECT_EQ(findExact("de")->localeName(), "de");
}

TEST_F(LocaleResolutionTest, InitializeMessagesRegistersTheShortName) {
  EXPECT_TRUE(initializeMessages("DE"));
  EXPECT_EQ(intl::MessageRegistry::instance().registeredLocales(), QStringList{"de"});
}

// The current name keeps the country although the table is registered under its short name, so a
// lookup under de_CH has to reach the German texts. The lower-case ch shows that the name is
// canonicalised on the way.
TEST_F(LocaleResolutionTest, LoadMakesTheCanonicalNameCurrent) {
  S::load(AppLocale("de", std::nullopt, ""));
  EXPECT_EQ(intl::MessageRegistry::instance().currentLocale(), "de");

  S::load(AppLocale("de", std::nullopt, "CH"));
  EXPECT_EQ(intl::MessageRegistry::instance().currentLocale(), "de_CH");
  EXPECT_EQ(S::current().activationScreen_labelUsername(), "Vertragsnummer");

  S::load(AppLocale("fr", std::nullopt, "ch"));
  EXPECT_EQ(intl::MessageRegistry::instance().currentLocale(), "fr_CH");
  EXPECT_EQ(S::current().activationScreen_labelUsername(), "Numéro de contrat");
}

TEST_F(LocaleResolutionTest, LoadingTheSameLanguageTwiceRegistersOnceAndInstallsNewInstances) {
  // Both results are kept alive, so the second instance cannot be given the address of the first
  // and the comparison of pointers means something.
  const auto first = S::load(AppLocale("de"));
  const auto second = S::load(AppLocale("de"));
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(&S::current(), second.get());
  EXPECT_TRUE(S::hasCurrent());
  EXPECT_EQ(intl::MessageRegistry::instance().registeredLocales(), QStringList{"de"});

  const auto third = AppLocalizationDelegate().load(AppLocale("it"));
  EXPECT_EQ(&S::current(), third.get());
  EXPECT_EQ(intl::MessageRegistry::instance().registeredLocales(), (QStringList{"de", "it"}));
}

// German is loaded first to show that its registered table does not serve a language without one:
// the current name becomes es and each text falls back to its built-in default, which is the key
// for the login label and a real word for the paste button.
TEST_F(LocaleResolutionTest, LoadingALanguageWithoutTableGivesDefaultTexts) {
  useLanguage("de");
  const S& s = useLanguage("es");
  EXPECT_EQ(intl::MessageRegistry::instance().currentLocale(), "es");
  EXPECT_EQ(s.loginScreen_labelLogin(), "loginScreen_labelLogin");
  EXPECT_EQ(s.dashboardScreen_pasteBtn(), "Insert");
  EXPECT_EQ(intl::MessageRegistry::instance().registeredLocales(), QStringList{"de"});
}

TEST_F(LocaleResolutionTest, SwitchingLanguagesSwitchesTexts) {
  const S& s = useLanguage("de");
  EXPECT_EQ(s.update_later(), "Später");
  useLanguage("fr");
  // Each load installs a new instance, so the texts are read through S::current() again and not
  // through the reference taken for German.
  EXPECT_EQ(S::current().update_later(), "Plus tard");
  useLanguage("de");
  EXPECT_EQ(S::current().update_later(), "Später");
  useLanguage("en");
  EXPECT_EQ(S::current().update_later(), "update_later");
}

TEST_F(LocaleResolutionTest, RegisteringTheCurrentNameClearsTheLookupCache) {
  auto& registry = intl::MessageRegistry::instance();
  registry.setCurrentLocale("it");
  // This first lookup matters: it runs before the Italian table is registered, so the default is
  // what gets remembered for this key. If registering did not drop that entry, the second lookup
  // would still return the key.
  EXPECT_EQ(registry.lookupMessage(u"update_later", u"update_later"), "update_later");
  ASSERT_TRUE(initializeMessages("it"));
  EXPECT_EQ(registry.lookupMessage(u"update_later", u"update_later"), "Più tardi");
}

}  // namespace
}  // namespace rododez::l10n::testing
