/*
 * Maps locale names to message tables and answers key lookups for the current name. Setting the
 * current name does no search; the next findMessage notices the change, resolves the name through
 * verifiedLocale and remembers the outcome. The registry holds plain pointers and owns no table,
 * so a registered table must outlive its registration.
 */
#include "l10n/intl/message_registry.h"

#include "l10n/generated/intl/message_lookup.h"
#include "l10n/intl/locale_names.h"

#include <algorithm>

namespace rododez::l10n::intl {

MessageRegistry& MessageRegistry::instance() {
  static MessageRegistry registry;
  return registry;
}

bool MessageRegistry::isRegistered(const QString& localeName) const {
  return tables_.contains(localeName);
}

QStringList MessageRegistry::registeredLocales() const {
  QStringList names = tables_.keys();
  std::sort(names.begin(), names.end());
  return names;
}

void MessageRegistry::addLocale(const QString& localeName, const FindTable& findTable) {
  if (isRegistered(localeName)) {
    return;
  }
  const QString canonical = canonicalizedLocale(localeName);
  const MessageLookup* table = findTable(canonical);
  if (table == nullptr) {
    return;
  }
  tables_.insert(localeName, table);
  // For a name that is already canonical, such as "de", this writes the same entry again; "de-ch"
  // is also stored as "de_CH".
  tables_.insert(canonical, table);
  // A lookup under this very name may have found no table before; it must look again.
  if (cachedLocale_ == localeName) {
    cachedLocale_.reset();
    cachedTable_ = nullptr;
  }
}

QString MessageRegistry::lookupMessage(QStringView key, QStringView defaultText) {
  std::optional<QString> text = findMessage(key);
  return text ? std::move(*text) : defaultText.toString();
}

std::optional<QString> MessageRegistry::findMessage(QStringView key) {
  // An empty cachedLocale_ differs from every name, even an empty one, so the first lookup and the
  // first after a reset always search.
  if (cachedLocale_ != currentLocale_) {
    const QString verified = verifiedLocale(currentLocale_, [this](const QString& name) {
                               return isRegistered(name);
                             }).value_or(currentLocale_);
    // A null result is cached too, so further lookups under a name without a table skip the
    // search.
    cachedTable_ = tables_.value(verified, nullptr);
    cachedLocale_ = currentLocale_;
  }
  if (cachedTable_ == nullptr) {
    return std::nullopt;
  }
  return cachedTable_->lookup(key.toString());
}

void MessageRegistry::resetForTesting() {
  tables_.clear();
  currentLocale_.clear();
  cachedLocale_.reset();
  cachedTable_ = nullptr;
}

}  // namespace rododez::l10n::intl
