#include "l10n/generated/l10n.h"

#include "l10n/generated/intl/messages_all.h"
#include "l10n/generated/message_getters.h"
#include "l10n/intl/locale_names.h"
#include "l10n/intl/message_registry.h"
#include "l10n/message_words.h"

#include <algorithm>
#include <vector>

namespace rododez::l10n {

namespace {

std::shared_ptr<const S>& currentInstance() {
  static std::shared_ptr<const S> instance;
  return instance;
}

// The tables of the fallback languages of the last load, in their order.
std::vector<const MessageLookup*>& fallbackTables() {
  static std::vector<const MessageLookup*> tables;
  return tables;
}

// `defaultText` is the getter's one copy of its default, and a table hands out its own string, so
// every text a getter hands out is a copy of one string per key and language (see
// MessageSnapshot).
QString lookup(QStringView key, const QString& defaultText) {
  std::optional<QString> own = intl::MessageRegistry::instance().findMessage(key);
  const bool ownIsBlank = own && own->trimmed().isEmpty();
  if (own && (readsAsWord(*own) || (ownIsBlank && !needsWord(key)))) return *std::move(own);
  if (!fallbackTables().empty()) {
    const QString name = key.toString();
    for (const MessageLookup* table : fallbackTables()) {
      std::optional<QString> text = table->lookup(name);
      if (text && readsAsWord(*text)) return *std::move(text);
    }
  }
  return own ? *std::move(own) : defaultText;
}

}  // namespace

const S& S::current() {
  if (const auto& instance = currentInstance()) {
    return *instance;
  }
  static const S beforeFirstLoad;
  return beforeFirstLoad;
}

bool S::hasCurrent() {
  return currentInstance() != nullptr;
}

std::shared_ptr<const S> S::load(const AppLocale& locale, const QStringList& fallbackLanguages) {
  const QString name = intl::canonicalizedLocale(locale.localeName());
  std::vector<const MessageLookup*> fallbacks;
  for (const QString& language : fallbackLanguages) {
    const MessageLookup* table = findExact(language);
    if (table != nullptr && std::ranges::find(fallbacks, table) == fallbacks.end()) {
      fallbacks.push_back(table);
    }
  }
  fallbackTables() = std::move(fallbacks);
  // Without a fitting table the name still becomes current: lookups then give default texts.
  initializeMessages(name);
  intl::MessageRegistry::instance().setCurrentLocale(name);
  auto instance = std::make_shared<const S>();
  currentInstance() = instance;
  return instance;
}

#define RODODEZ_MESSAGE_WITH_DEFAULT(name, defaultText)                  \
  QString S::name() const {                                              \
    static const QString kDefault = QString::fromUtf16(u"" defaultText); \
    return lookup(u"" #name, kDefault);                                  \
  }
#define RODODEZ_MESSAGE(name) RODODEZ_MESSAGE_WITH_DEFAULT(name, #name)
#include "l10n/generated/message_getters.inc"
#undef RODODEZ_MESSAGE
#undef RODODEZ_MESSAGE_WITH_DEFAULT

std::span<const MessageGetter> messageGetters() {
#define RODODEZ_MESSAGE_WITH_DEFAULT(name, defaultText) \
  MessageGetter{u"" #name, u"" defaultText, &S::name},
#define RODODEZ_MESSAGE(name) RODODEZ_MESSAGE_WITH_DEFAULT(name, #name)
  static constexpr MessageGetter kGetters[] = {
#include "l10n/generated/message_getters.inc"
  };
#undef RODODEZ_MESSAGE
#undef RODODEZ_MESSAGE_WITH_DEFAULT
  return kGetters;
}

}  // namespace rododez::l10n
