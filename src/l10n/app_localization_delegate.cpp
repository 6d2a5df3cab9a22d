/*
 * Decides by language code alone whether a locale can be loaded, and leaves the loading to
 * S::load, which replaces the process-wide current instance and its fallback tables.
 */
#include "l10n/app_localization_delegate.h"

namespace rododez::l10n {

const QStringList& AppLocalizationDelegate::supportedLanguages() {
  // A new language must also be added to messageLanguages() and findExact.
  static const QStringList languages{QStringLiteral("en"), QStringLiteral("de"),
                                     QStringLiteral("fr"), QStringLiteral("it")};
  return languages;
}

bool AppLocalizationDelegate::isSupported(const AppLocale& locale) const {
  return supportedLanguages().contains(locale.languageCode(), Qt::CaseSensitive);
}

std::shared_ptr<const S> AppLocalizationDelegate::load(const AppLocale& locale,
                                                       const QStringList& fallbackLanguages) const {
  return S::load(locale, fallbackLanguages);
}

}  // namespace rododez::l10n
