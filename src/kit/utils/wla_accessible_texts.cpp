/*
 * Gives the spoken name of an icon control by matching the registry's current locale against a
 * small table of languages, asked anew at each call.
 */
#include "kit/utils/wla_accessible_texts.h"

#include <array>

#include "l10n/intl/message_registry.h"

namespace rododez::kit {
namespace {

struct Texts {
  const char16_t* language;
  std::array<const char16_t*, 4> texts;  // in the order of WlaAccessibleText
};

constexpr std::array<Texts, 4> kTexts{{
    {u"en", {u"Show", u"Hide", u"Close", u"Back"}},
    {u"de", {u"Anzeigen", u"Verbergen", u"Schliessen", u"Zurück"}},
    {u"fr", {u"Afficher", u"Masquer", u"Fermer", u"Retour"}},
    {u"it", {u"Mostra", u"Nascondi", u"Chiudi", u"Indietro"}},
}};

}  // namespace

QString wlaAccessibleText(WlaAccessibleText text) {
  const QString locale = l10n::intl::MessageRegistry::instance().currentLocale();
  const auto index = static_cast<std::size_t>(text);
  // A prefix match ignoring case, so "de_CH" finds the "de" row; a locale matching no row falls
  // through to the first, English.
  for (const Texts& entry : kTexts) {
    if (locale.startsWith(QStringView(entry.language), Qt::CaseInsensitive)) {
      return QString::fromUtf16(entry.texts[index]);
    }
  }
  return QString::fromUtf16(kTexts[0].texts[index]);
}

}  // namespace rododez::kit
