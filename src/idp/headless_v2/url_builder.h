#pragma once

#include "idp/headless_v2/models/headless_v2_config_model.h"

#include <QString>
#include <QUrl>

namespace rododez::idp {

class UrlBuilder {
 public:
  // The authorize address of a flow: the configured parts joined as they are, with the scope's
  // client id and a fresh random nonce (11 lower-case letters and digits) for every flow.
  static QString getUrl(const HeadlessV2ConfigModel& config, JsonFormScope scope);
  static QString newNonce();
};

// "scheme://host:port" of an address (lower-case host, explicit port), empty when it has none.
QString originOf(const QUrl& url);

// Whether `url` is the redirect address or lies below it: same scheme, host and port (an address of
// an app's own scheme may have no host at all), and a path equal to the redirect's path or
// continuing it after a "/". The query and fragment do not count.
bool isRedirectUrl(const QUrl& url, const QUrl& redirect);

}  // namespace rododez::idp
