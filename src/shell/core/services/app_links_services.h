#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace rododez::config {
struct FeatureConfig;
}  // namespace rododez::config

namespace rododez::l10n {
class LocaleServices;
}  // namespace rododez::l10n

namespace rododez::shell {

// The kinds of link the screens carry, in this order.
enum class AppLinkType { support, terms, condition, privacy, sendTransaction, forgotPassword };

// "AppLinkType." followed by the kind's name.
QString toString(AppLinkType type);

// Turns a link kind into the address configured for the current language and opens it in the
// desktop's browser. Nothing is ever shown: a link without an address, or with one that may not
// be opened, simply does nothing.
class AppLinksServices {
 public:
  struct Link {
    std::optional<AppLinkType> type{};
    // Used only when no `type` is given (the update prompt's information address).
    std::optional<QString> dynamicUrl{};
  };

  // Opens the configured address of `link.type` (FeatureConfig::instance()) for the current
  // language of `locales`, or `link.dynamicUrl` when no type is given. Without `locales`, or
  // before its first resolution, no language is known: only an address that needs none opens.
  static void handleLinks(const Link& link, const l10n::LocaleServices* locales);

  // The same with the configuration and the language tag ("en", "de", ...) given.
  static void handleLinks(const Link& link, const config::FeatureConfig& config,
                          const QString& languageTag);

  // The configured address of a kind for a language tag; nothing when the record, the language's
  // entry or (for sendTransaction) "transactionUrl" is absent, or the tag is not one of the four.
  static std::optional<QString> addressFor(AppLinkType type, const config::FeatureConfig& config,
                                           const QString& languageTag);

  // Addresses come from configuration and from servers, so only a well-formed https address with
  // a host is handed to the browser.
  static bool canOpen(const QUrl& url);
};

}  // namespace rododez::shell
