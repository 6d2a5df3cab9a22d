/*
 * Resolves a link to an address, checks it and hands it to the desktop's browser. The overload
 * that takes locales looks up the language tag and the process-wide configuration, then calls the
 * overload with explicit arguments, which picks the address, parses it and asks canOpen before
 * opening. A step that yields nothing ends the call quietly, so the caller gets no sign of whether
 * a page opened.
 */
#include "shell/core/services/app_links_services.h"

#include "config/feature_config.h"
#include "l10n/locale_services.h"
#include "platform/browser.h"

#include <QJsonObject>

namespace rododez::shell {
namespace {

template <class Record>
std::optional<QString> entryFor(const std::optional<Record>& record, const QString& languageTag) {
  if (!record) return std::nullopt;
  // The record's JSON map answers for its four languages only.
  const QJsonValue entry = record->toJson().value(languageTag);
  // A missing key gives an undefined value, which is not a string, so an empty or unknown tag ends
  // as no address.
  if (!entry.isString()) return std::nullopt;
  return entry.toString();
}

}  // namespace

QString toString(AppLinkType type) {
  switch (type) {
    case AppLinkType::support: return QStringLiteral("AppLinkType.support");
    case AppLinkType::terms: return QStringLiteral("AppLinkType.terms");
    case AppLinkType::condition: return QStringLiteral("AppLinkType.condition");
    case AppLinkType::privacy: return QStringLiteral("AppLinkType.privacy");
    case AppLinkType::sendTransaction: return QStringLiteral("AppLinkType.sendTransaction");
    case AppLinkType::forgotPassword: return QStringLiteral("AppLinkType.forgotPassword");
  }
  return {};
}

std::optional<QString> AppLinksServices::addressFor(AppLinkType type,
                                                    const config::FeatureConfig& config,
                                                    const QString& languageTag) {
  switch (type) {
    case AppLinkType::support: return entryFor(config.supportUrl, languageTag);
    case AppLinkType::terms: return entryFor(config.termsUrl, languageTag);
    case AppLinkType::condition: return entryFor(config.conditionUrl, languageTag);
    case AppLinkType::privacy: return entryFor(config.privacyUrl, languageTag);
    // One address serves all languages: the tag is not used, so this kind resolves even before a
    // locale is known.
    case AppLinkType::sendTransaction: return config.transactionUrl;
    case AppLinkType::forgotPassword: return entryFor(config.forgotPinUrl, languageTag);
  }
  return std::nullopt;
}

bool AppLinksServices::canOpen(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

void AppLinksServices::handleLinks(const Link& link, const config::FeatureConfig& config,
                                   const QString& languageTag) {
  std::optional<QString> address;
  // A given type wins outright: when it has no configured address, dynamicUrl is not tried
  // instead.
  if (link.type) {
    address = addressFor(*link.type, config, languageTag);
  } else {
    address = link.dynamicUrl;
  }
  if (!address) return;
  // Strict parsing leaves a malformed address invalid, where the default mode would repair it, so
  // canOpen refuses it.
  const QUrl url(*address, QUrl::StrictMode);
  if (!canOpen(url)) return;
  platform::Browser::openUrl(url);
}

void AppLinksServices::handleLinks(const Link& link, const l10n::LocaleServices* locales) {
  QString languageTag;
  if (locales != nullptr) {
    const auto& locale = locales->currentLocale();
    if (locale) languageTag = locale->toLanguageTag();
  }
  handleLinks(link, config::FeatureConfig::instance(), languageTag);
}

}  // namespace rododez::shell
