#pragma once

#include "l10n/app_locale.h"
#include "l10n/generated/l10n.h"

#include <QStringList>

#include <memory>

namespace rododez::l10n {

// The application's localisation delegate: which locales it can load, and loading one.
class AppLocalizationDelegate {
 public:
  // "en", "de", "fr", "it", in this order.
  static const QStringList& supportedLanguages();

  // True when the locale's language code is one of the supported languages (exactly, case
  // sensitive); script and country codes play no part.
  [[nodiscard]] bool isSupported(const AppLocale& locale) const;

  // S::load of the locale, with the languages to take a text from where the locale's table has
  // no word for it.
  std::shared_ptr<const S> load(const AppLocale& locale,
                                const QStringList& fallbackLanguages = {}) const;

  // The texts depend on the locale only, so a new delegate never asks for a reload.
  [[nodiscard]] bool shouldReload(const AppLocalizationDelegate& /*old*/) const { return false; }
};

}  // namespace rododez::l10n
