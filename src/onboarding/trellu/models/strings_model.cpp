/*
 * Collects the texts and SVG images of the onboarding pages into plain value records, read once
 * when the record is made. Later language changes do not reach a record that already exists.
 */
#include "onboarding/trellu/models/strings_model.h"

#include "l10n/generated/l10n.h"
#include "shell/core/extensions/string_extensions.h"

namespace rododez::onboarding {

StringsModel StringsModel::fromMessages() {
  const auto& s = l10n::S::current();
  // The values are matched to the fields of StringsModel by position, and all are QString, so a
  // swapped pair would still compile and show the wrong text.
  return {s.no_internet_message(),
          s.token_login_error_credit_card_empty(),
          s.token_login_error_credit_card_not_valid(),
          s.tokenLoginError_UsernameEmpty(),
          s.tokenLoginError_tokenLoginErrorDataEmpty(),
          s.activationMessages_errorUserAlreadyRegistered(),
          s.activationMessages_titleActivationFailed()};
}

ImagesModel ImagesModel::fromBundle() {
  auto read = [](const char* path) {
    return shell::BundleExtension::getAssestFromBundle(QString::fromLatin1(path))
        .value_or(QString());
  };
  // The order must follow the fields of ImagesModel for the same reason.
  return {read("assets/commons/back_button.svg"),
          read("assets/token_login_screen/circle-checkbox-full.svg"),
          read("assets/token_login_screen/circle-checkbox.svg"),
          read("assets/token_login_screen/card-visa.svg"),
          read("assets/token_login_screen/card-maestro.svg"),
          read("assets/token_login_screen/card-ico.svg"),
          read("assets/token_login_screen/letter-ico.svg"),
          read("assets/token_login_screen/device-ico.svg"),
          read("assets/commons/success_icon.svg"),
          read("assets/commons/trusted_alert_icon.svg")};
}

}  // namespace rododez::onboarding
