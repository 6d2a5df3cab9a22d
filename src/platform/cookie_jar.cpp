/*
 * Keeps cookies in a vector for their order, and a hash map from each name to its index there.
 */
#include "platform/cookie_jar.h"

namespace rododez::platform {

bool CookieJar::set(QStringView name, QStringView value) {
  if (name.size() + value.size() > kMaxCookieSize) return false;
  const auto known = places_.find(name);
  if (known != places_.end()) {
    cookies_[known->second].second = value.toString();
    return true;
  }
  // Reached by new names only, so a full jar still updates cookies it holds.
  if (cookies_.size() >= kMaxCookies) return false;
  places_.emplace(name.toString(), cookies_.size());
  cookies_.emplace_back(name.toString(), value.toString());
  return true;
}

void CookieJar::clear() {
  cookies_.clear();
  places_.clear();
}

}  // namespace rododez::platform
