/*
 * Normalises locale names and searches for a usable one. verifiedLocale builds on the other
 * functions: it derives alternative spellings of a name and returns the first that the caller's
 * test accepts. All of it works on the text of the name alone and keeps no state.
 */
#include "l10n/intl/locale_names.h"

#include <array>

namespace rododez::l10n::intl {

namespace {

bool isSeparator(QChar c) { return c == u'-' || c == u'_'; }

// Index of the separator after a two- or three-letter language code, or -1.
qsizetype separatorIndex(const QString& name) {
  if (name.size() > 2 && isSeparator(name.at(2))) {
    return 2;
  }
  if (name.size() > 3 && isSeparator(name.at(3))) {
    return 3;
  }
  return -1;
}

}  // namespace

QString canonicalizedLocale(const QString& name) {
  if (name == u"C") {
    return QStringLiteral("en_ISO");
  }
  if (name.size() <= 4) {
    return name;
  }
  const qsizetype separator = separatorIndex(name);
  if (separator < 0) {
    return name;
  }
  QString region = name.mid(separator + 1);
  // Only a short rest is taken as a country code and upper-cased: "de-ch" gives "de_CH", while
  // "zh-Hant-TW" has the seven-character rest "Hant-TW" and becomes "zh_Hant-TW".
  if (region.size() < 4) {
    region = region.toUpper();
  }
  return name.left(separator) + u'_' + region;
}

QString shortLocale(const QString& name) {
  if (name == u"invalid") {
    return QStringLiteral("in");
  }
  if (name.size() < 2) {
    return name;
  }
  const qsizetype separator = separatorIndex(name);
  if (separator >= 0) {
    return name.left(separator).toLower();
  }
  // Without a separator only two- and three-letter names count as language codes, so "DE" is
  // lower-cased and "Deutsch" is not.
  if (name.size() >= 4) {
    return name;
  }
  return name.toLower();
}

QString deprecatedPartner(const QString& name) {
  static constexpr std::array<std::pair<const char16_t*, const char16_t*>, 4> kPartners{{
      {u"iw", u"he"},
      {u"fil", u"tl"},
      {u"id", u"in"},
      {u"no", u"nb"},
  }};
  // Pairs match in both directions but only as whole names: "no" gives "nb", whereas "no_NO" is
  // returned unchanged and reaches "nb" only through its short form.
  for (const auto& [a, b] : kPartners) {
    if (name == QStringView(a)) {
      return QString::fromUtf16(b);
    }
    if (name == QStringView(b)) {
      return QString::fromUtf16(a);
    }
  }
  return name;
}

std::optional<QString> verifiedLocale(const QString& name,
                                      const std::function<bool(const QString&)>& test) {
  if (test(name)) {
    return name;
  }
  const QString canonical = canonicalizedLocale(name);
  const QString shortName = shortLocale(name);
  // The order sets the preference, with the canonical form ahead of the bare language. For "iw_IL"
  // the test sees "iw_IL" again, then "iw", "iw_IL", "he", "iw_IL" and "fallback".
  const std::array<QString, 6> candidates{
      canonical,
      shortName,
      deprecatedPartner(name),
      deprecatedPartner(shortName),
      deprecatedPartner(canonical),
      QStringLiteral("fallback"),
  };
  for (const QString& candidate : candidates) {
    if (test(candidate)) {
      return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace rododez::l10n::intl
