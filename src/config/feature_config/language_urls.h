#pragma once

#include <QJsonObject>
#include <QString>
#include <expected>
#include <optional>

#include "config/config_error.h"

namespace rododez::config {

// One address per language of the user interface. Six records share this layout; each is a type
// of its own, so two records of different kinds never compare equal.
struct LanguageUrlFields {
  std::optional<QString> en;
  std::optional<QString> de;
  std::optional<QString> fr;
  std::optional<QString> it;

  friend bool operator==(const LanguageUrlFields&, const LanguageUrlFields&) = default;
};

std::expected<LanguageUrlFields, ConfigError> readLanguageUrls(const QJsonObject& json);
QJsonObject writeLanguageUrls(const LanguageUrlFields& fields);

template <class Tag>
struct LanguageUrls : LanguageUrlFields {
  static std::expected<LanguageUrls, ConfigError> fromJson(const QJsonObject& json) {
    auto fields = readLanguageUrls(json);
    if (!fields) {
      return std::unexpected(fields.error());
    }
    return LanguageUrls{*fields};
  }
  [[nodiscard]] QJsonObject toJson() const { return writeLanguageUrls(*this); }

  friend bool operator==(const LanguageUrls&, const LanguageUrls&) = default;
};

using ForgotPinUrl = LanguageUrls<struct ForgotPinUrlTag>;
using SupportUrl = LanguageUrls<struct SupportUrlTag>;
using TermsUrl = LanguageUrls<struct TermsUrlTag>;
using ConditionUrl = LanguageUrls<struct ConditionUrlTag>;
using PrivacyUrl = LanguageUrls<struct PrivacyUrlTag>;
using TrelluHelpUrls = LanguageUrls<struct TrelluHelpUrlsTag>;

}  // namespace rododez::config
