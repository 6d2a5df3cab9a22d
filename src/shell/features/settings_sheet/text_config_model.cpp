/*
 * Copies the sheet's four texts out of the given message table, so a finished model keeps its
 * texts when another table is used later.
 */
#include "shell/features/settings_sheet/text_config_model.h"

#include "l10n/generated/l10n.h"

namespace rododez::shell {

TextConfigModel TextConfigModel::fromMessages(const l10n::S& messages) {
  return TextConfigModel{.help = messages.menu_item_help(),
                         .logout = messages.menu_button_logout(),
                         .title = messages.menu_title_settings(),
                         .removeDevice = messages.menu_item_remove_device()};
}

}  // namespace rododez::shell
