#pragma once

#include "idp/headless_v2/field_widget.h"
#include "idp/headless_v2/models/form_model.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace rododez::idp {

// The page state the form screen renders. A state is never changed once published; `copyWith`
// makes the next one (a field left out keeps its value).
struct HeadlessV2State {
  bool isLoading = true;
  std::optional<QString> postUrl;
  std::optional<QString> formTitle;
  std::optional<QString> formDescription;
  std::vector<ButtonModel> formButtons;
  bool showHeaderLogo = false;
  std::vector<FormFieldModel> formFields;
  std::vector<std::shared_ptr<FieldWidget>> forms;
  bool isFullScreenWithoutFields = false;
  bool otpDisabled = false;
  int otpDisabledRemTime = 300;
  bool otpExpired = false;
  int otpSessionRemTime = 0;
  bool showOtpResendButton = false;
  int otpResendRemTime = 0;
  bool showNextButton = true;
  bool isNextButtonEnabled = false;
  bool doRemoveAccount = false;
  bool showingPopup = false;
};

}  // namespace rododez::idp
