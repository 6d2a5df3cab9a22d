#include "onboarding/trellu/models/strings_model.h"

#include "l10n/generated/l10n.h"

namespace rododez::onboarding {

StringsModel StringsModel::fromMessages() {
  const auto& s = l10n::S::current();
  return {s.no_internet_message(),
          s.token_login_error_credit_card_empty(),
          s.token_login_error_credit_card_not_valid(),
          s.tokenLoginError_UsernameEmpty(),
          s.tokenLoginError_tokenLoginErrorDataEmpty(),
          s.activationMessages_errorUserAlreadyRegistered(),
          s.activationMessages_titleActivationFailed()};
}

}  // namespace rododez::onboarding
