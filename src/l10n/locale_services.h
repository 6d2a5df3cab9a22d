#pragma once

#include "l10n/app_locale.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace rododez::l10n {

// Chooses the user interface language and remembers it for the localised links.
class LocaleServices {
 public:
  // Gives the configured default language when the resolution runs (the configuration is read
  // after this service is made).
  using DefaultLanguageSource = std::function<QString()>;

  explicit LocaleServices(DefaultLanguageSource defaultLanguage);

  // The locale to show, from the platform's first preferred locale (none when it lists none) and
  // the configured supported locales, in their order:
  //   1. the first supported locale whose language code equals the device locale's;
  //   2. else the configured default language, when a supported locale equals it;
  //   3. else the first supported locale.
  // Supported locales that have no message table are passed over, and with none left the
  // result is English, so the result is always one the delegate can load.
  // The result is also kept as the current locale.
  AppLocale resolutionCallback(const std::optional<AppLocale>& deviceLocale,
                               const QList<AppLocale>& supportedLocales);

  // The locale chosen by the last resolution; nothing before the first.
  [[nodiscard]] const std::optional<AppLocale>& currentLocale() const { return currentLocale_; }

  // Where the last resolution's language has no word for a text, the languages to take it from:
  // the configured default language when it is supported, then the other supported languages
  // in their order. Empty before the first resolution.
  [[nodiscard]] const QStringList& fallbackLanguages() const { return fallbackLanguages_; }

 private:
  DefaultLanguageSource defaultLanguage_;
  std::optional<AppLocale> currentLocale_;
  QStringList fallbackLanguages_;
};

}  // namespace rododez::l10n
