/*
 * Builds the address that starts an authorization flow and recognises the redirect address that
 * ends it. isRedirectUrl compares scheme, host and port through originOf, then the path by whole
 * segments.
 */
#include "idp/headless_v2/url_builder.h"

#include <QRandomGenerator>

namespace rododez::idp {

QString UrlBuilder::newNonce() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  QString nonce;
  for (int i = 0; i < 11; ++i) {
    // bounded(36) gives 0 to 35, so the alphabet's closing zero at index 36 is never picked.
    nonce.append(QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(36)]));
  }
  return nonce;
}

QString UrlBuilder::getUrl(const HeadlessV2ConfigModel& config, JsonFormScope scope) {
  return config.baseAuthUrl + QStringLiteral("?client_id=") + config.clientIds.forScope(scope) +
         QStringLiteral("&redirect_uri=") + config.redirectUrl + QStringLiteral("&scope=") +
         config.scope + QStringLiteral("&response_type=code&response_mode=form_post&nonce=") +
         newNonce();
}

QString originOf(const QUrl& url) {
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return {};
  const QString scheme = url.scheme().toLower();
  const int defaultPort = scheme == QLatin1String("https")  ? 443
                          : scheme == QLatin1String("http") ? 80
                                                            : -1;
  return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') +
         QString::number(url.port(defaultPort));
}

bool isRedirectUrl(const QUrl& url, const QUrl& redirect) {
  if (!url.isValid() || !redirect.isValid() || url.isRelative() || redirect.isRelative())
    return false;
  // An address with a user name or password before its host never counts as the redirect, even if
  // the rest matches.
  if (!url.userInfo().isEmpty()) return false;
  // A redirect address may be an app's own scheme without a host ("com.example.app:/callback"):
  // then the scheme, an equally empty host and the path decide.
  if (url.scheme().compare(redirect.scheme(), Qt::CaseInsensitive) != 0) return false;
  if (url.host().compare(redirect.host(), Qt::CaseInsensitive) != 0) return false;
  if (!redirect.host().isEmpty() && originOf(url) != originOf(redirect)) return false;
  if (redirect.host().isEmpty() && url.port() != redirect.port()) return false;
  const QString path = url.path(QUrl::FullyEncoded);
  QString base = redirect.path(QUrl::FullyEncoded);
  if (path == base) return true;
  // A redirect path of "/cb/" also accepts "/cb".
  if (base.endsWith(QLatin1Char('/')) && path + QLatin1Char('/') == base) return true;
  // The closing slash keeps the prefix test to whole segments: "/cb" accepts "/cb/done" but not
  // "/cbx".
  if (!base.endsWith(QLatin1Char('/'))) base.append(QLatin1Char('/'));
  return path.startsWith(base);
}

}  // namespace rododez::idp
