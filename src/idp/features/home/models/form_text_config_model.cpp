#include "idp/features/home/models/form_text_config_model.h"

#include "l10n/generated/l10n.h"
#include "l10n/message_words.h"

namespace rododez::idp {

namespace {

// The popups' cancel button needs a word, and every table holds a blank for its own message: the
// language's word of the login screen's cancel action, else "Cancel" (the English table words
// neither).
QString popupCancelText() {
  if (std::optional<QString> own = l10n::currentLanguageWord(u"cancel")) return *own;
  return l10n::currentLanguageWord(u"loginScreen_cancelLabel").value_or(QStringLiteral("Cancel"));
}

}  // namespace

FormTextConfigModel FormTextConfigModel::fromMessages() {
  const auto& s = l10n::S::current();
  return FormTextConfigModel{NetworkPopup{s.transaction_screen_tms_connection_lost_title(),
                                          s.transaction_screen_tms_connection_lost_content(),
                                          s.transaction_screen_tms_connection_lost_retry()},
                             s.update_popup_button_ok(), popupCancelText(),
                             s.device_unlinked_error_message()};
}

}  // namespace rododez::idp
