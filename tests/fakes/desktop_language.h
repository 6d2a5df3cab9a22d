#pragma once
// The language a running program shows on a desktop in another language.

#include "config/feature_config.h"
#include "framework/di/service_registry.h"
#include "l10n/app_locale.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/locale_services.h"
#include "shell/features/root/my_widget.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QString>

namespace rododez::testing {

// Loads the language the running program's root view shows on a desktop in `desktop`, as it loads
// it: resolved against the configured languages and with their fallbacks; the views that read
// their texts themselves are told. Gives the language shown.
inline QString useDesktopLanguage(shell::MyWidget& root, const QString& desktop) {
  const auto locales = framework::ServiceRegistry::instance().get<l10n::LocaleServices>();
  QList<l10n::AppLocale> supported;
  for (const QString& language :
       config::FeatureConfig::instance().localization.supportedLanguages) {
    supported.append(l10n::AppLocale(language));
  }
  const l10n::AppLocale locale = locales->resolutionCallback(l10n::AppLocale(desktop), supported);
  l10n::AppLocalizationDelegate().load(locale, locales->fallbackLanguages());
  QEvent change(QEvent::LanguageChange);
  QApplication::sendEvent(&root, &change);
  return locale.languageCode();
}

}  // namespace rododez::testing
