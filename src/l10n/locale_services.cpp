/*
 * Picks the interface language from the supported locales that have a message table and, in the
 * same pass, rebuilds the list of languages that missing texts are borrowed from. Both stored
 * results are overwritten on each resolution, so the getters reflect the latest one.
 */
#include "l10n/locale_services.h"

#include "l10n/app_localization_delegate.h"

#include <algorithm>

namespace rododez::l10n {

LocaleServices::LocaleServices(DefaultLanguageSource defaultLanguage)
    : defaultLanguage_(std::move(defaultLanguage)) {}

AppLocale LocaleServices::resolutionCallback(const std::optional<AppLocale>& deviceLocale,
                                             const QList<AppLocale>& supportedLocales) {
  // A configured language without a table would leave the program without texts; it is passed
  // over instead.
  const AppLocalizationDelegate delegate;
  QList<AppLocale> loadable;
  std::copy_if(supportedLocales.begin(), supportedLocales.end(), std::back_inserter(loadable),
               [&delegate](const AppLocale& locale) { return delegate.isSupported(locale); });

  // Calling an empty std::function would throw, so an unset source counts as an empty language
  // name.
  const AppLocale defaultLocale(defaultLanguage_ ? defaultLanguage_() : QString());
  fallbackLanguages_.clear();
  // With en, de and fr loadable and de as the default, the list becomes de, en, fr; the check in
  // the loop keeps each language code from appearing twice.
  if (loadable.contains(defaultLocale)) fallbackLanguages_.append(defaultLocale.languageCode());
  for (const AppLocale& supported : loadable) {
    if (!fallbackLanguages_.contains(supported.languageCode())) {
      fallbackLanguages_.append(supported.languageCode());
    }
  }

  const auto choose = [this](const AppLocale& locale) {
    currentLocale_ = locale;
    return locale;
  };

  if (deviceLocale) {
    for (const AppLocale& supported : loadable) {
      if (supported.languageCode() == deviceLocale->languageCode()) {
        return choose(supported);
      }
    }
  }
  if (loadable.contains(defaultLocale)) {
    return choose(defaultLocale);
  }
  if (!loadable.isEmpty()) {
    return choose(loadable.front());
  }
  return choose(AppLocale(QStringLiteral("en")));
}

}  // namespace rododez::l10n
