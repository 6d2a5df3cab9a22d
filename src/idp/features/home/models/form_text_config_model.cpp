#include "idp/features/home/models/form_text_config_model.h"

#include "l10n/generated/l10n.h"

namespace rododez::idp {

FormTextConfigModel FormTextConfigModel::fromMessages() {
  const auto& s = l10n::S::current();
  return FormTextConfigModel{NetworkPopup{s.transaction_screen_tms_connection_lost_title(),
                                          s.transaction_screen_tms_connection_lost_content(),
                                          s.transaction_screen_tms_connection_lost_retry()},
                             s.update_popup_button_ok(), s.cancel(),
                             s.device_unlinked_error_message()};
}

}  // namespace rododez::idp
