#pragma once

#include <QString>

#include <optional>

namespace rododez::l10n {

// A locale as the window toolkit hands it around: a language code with optional script and
// country codes. Deprecated language and country codes are replaced by their preferred values as
// the locale is made, so every comparison sees the preferred codes.
class AppLocale {
 public:
  explicit AppLocale(const QString& languageCode, std::optional<QString> scriptCode = std::nullopt,
                     std::optional<QString> countryCode = std::nullopt);

  // Reads a BCP 47 style tag as the platform lists its preferred languages ("de", "de-CH",
  // "zh-Hant-TW", also with "_"). Returns nothing for an empty tag.
  static std::optional<AppLocale> fromLanguageTag(const QString& tag);

  [[nodiscard]] const QString& languageCode() const { return languageCode_; }
  [[nodiscard]] const std::optional<QString>& scriptCode() const { return scriptCode_; }
  [[nodiscard]] const std::optional<QString>& countryCode() const { return countryCode_; }

  // The name under which messages are loaded: the language code alone when the country code is
  // present but empty, else the language, script and country codes that are present and not
  // empty, joined with "_".
  [[nodiscard]] QString localeName() const;

  // The language, script and country codes that are present and not empty, joined with "-".
  [[nodiscard]] QString toLanguageTag() const;

  friend bool operator==(const AppLocale&, const AppLocale&) = default;

 private:
  QString languageCode_;
  std::optional<QString> scriptCode_;
  std::optional<QString> countryCode_;
};

// The preferred value of a deprecated language or country code, or the code itself.
QString replaceDeprecatedLanguageCode(const QString& languageCode);
QString replaceDeprecatedCountryCode(const QString& countryCode);

// The first of the platform's preferred locales, or nothing when the platform lists none.
std::optional<AppLocale> devicePreferredLocale();

}  // namespace rododez::l10n
