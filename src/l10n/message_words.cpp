/*
 * Decides whether a table's text is fit to show, so that callers can put another wording in place
 * of a blank or a bare key.
 */
#include "l10n/message_words.h"

#include "l10n/intl/message_registry.h"

#include <algorithm>
#include <array>

namespace rododez::l10n {

namespace {

bool readsAsKey(const QString& text) {
  if (!text.contains(u'_')) return false;
  // Only ASCII letters and digits count: "menu_item_2" reads as a key, while a blank, a hyphen or
  // an accented letter makes the text a word.
  return std::ranges::all_of(
      text, [](QChar c) { return c == u'_' || (c.unicode() < 0x80 && c.isLetterOrNumber()); });
}

}  // namespace

bool readsAsWord(const QString& text) { return !text.trimmed().isEmpty() && !readsAsKey(text); }

bool needsWord(QStringView key) {
  // The identity-provider pages and their settings sheet: only the English table words them,
  // the others hold a single blank.
  static constexpr std::array<QStringView, 9> kKeys{
      u"dashboard_screen_content", u"device_unlinked_error_message", u"menu_button_logout",
      u"menu_item_help",           u"menu_item_remove_device",       u"menu_title_settings",
      u"update_popup_button_ok",   u"welcome_screen_button",         u"welcome_screen_content"};
  return std::ranges::find(kKeys, key) != kKeys.end();
}

std::optional<QString> currentLanguageWord(QStringView key) {
  std::optional<QString> text = intl::MessageRegistry::instance().findMessage(key);
  // A missing message and an unreadable one give the same empty result, so callers need a single
  // fallback.
  if (!text || !readsAsWord(*text)) return std::nullopt;
  return text;
}

}  // namespace rododez::l10n
