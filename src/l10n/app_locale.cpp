/*
 * Builds locales from language tags and writes them back as names. Deprecated codes are replaced
 * in the constructor, so a locale parsed from a tag and one built from separate codes hold the
 * same preferred values. The device locale takes the same path, starting from the first of the
 * system's UI languages.
 */
#include "l10n/app_locale.h"

#include <QLocale>
#include <QStringList>

namespace rododez::l10n {

namespace {

struct CodeReplacement {
  const char16_t* deprecated;
  const char16_t* preferred;
};

// Deprecated two-letter language codes with a preferred value in the IANA language subtag
// registry.
constexpr CodeReplacement kLanguageReplacements[] = {
    {u"in", u"id"}, {u"iw", u"he"}, {u"ji", u"yi"}, {u"jw", u"jv"}, {u"mo", u"ro"},
};

constexpr CodeReplacement kCountryReplacements[] = {
    {u"BU", u"MM"}, {u"DD", u"DE"}, {u"FX", u"FR"}, {u"TP", u"TL"}, {u"YD", u"YE"}, {u"ZR", u"CD"},
};

template <std::size_t N>
QString replaced(const QString& code, const CodeReplacement (&table)[N]) {
  // The comparison is case-sensitive: "iw" becomes "he", while "IW" comes back unchanged.
  for (const auto& entry : table) {
    if (code == QStringView(entry.deprecated)) {
      return QString::fromUtf16(entry.preferred);
    }
  }
  return code;
}

QString joined(const AppLocale& locale, QChar separator) {
  QString name = locale.languageCode();
  for (const auto& part : {locale.scriptCode(), locale.countryCode()}) {
    if (part && !part->isEmpty()) {
      name += separator;
      name += *part;
    }
  }
  return name;
}

}  // namespace

QString replaceDeprecatedLanguageCode(const QString& languageCode) {
  return replaced(languageCode, kLanguageReplacements);
}

QString replaceDeprecatedCountryCode(const QString& countryCode) {
  return replaced(countryCode, kCountryReplacements);
}

AppLocale::AppLocale(const QString& languageCode, std::optional<QString> scriptCode,
                     std::optional<QString> countryCode)
    : languageCode_(replaceDeprecatedLanguageCode(languageCode)),
      scriptCode_(std::move(scriptCode)),
      countryCode_(countryCode ? std::optional<QString>(replaceDeprecatedCountryCode(*countryCode))
                               : std::nullopt) {}

// Accepts both separators, so "zh_Hant_TW" and "zh-Hant-TW" give language zh, script Hant and
// country TW. An empty tag, or one that starts with a separator, gives no locale.
std::optional<AppLocale> AppLocale::fromLanguageTag(const QString& tag) {
  const QStringList parts = QString(tag).replace(u'_', u'-').split(u'-');
  if (parts.isEmpty() || parts.front().isEmpty()) {
    return std::nullopt;
  }
  std::optional<QString> script;
  std::optional<QString> country;
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString& part = parts.at(i);
    // Only the part right after the language can be a script. The first later part of two or three
    // characters becomes the country, and parts that fit neither are skipped.
    if (i == 1 && part.size() == 4) {
      script = part;
    } else if (!country && (part.size() == 2 || part.size() == 3)) {
      country = part;
    }
  }
  return AppLocale(parts.front(), script, country);
}

QString AppLocale::localeName() const {
  // A country that is present but empty drops the script too: zh with Hant and an empty country is
  // named "zh" here, while toLanguageTag gives "zh-Hant".
  if (countryCode_ && countryCode_->isEmpty()) {
    return languageCode_;
  }
  return joined(*this, u'_');
}

QString AppLocale::toLanguageTag() const { return joined(*this, u'-'); }

std::optional<AppLocale> devicePreferredLocale() {
  const QStringList languages = QLocale::system().uiLanguages();
  if (languages.isEmpty()) {
    return std::nullopt;
  }
  return AppLocale::fromLanguageTag(languages.front());
}

}  // namespace rododez::l10n
