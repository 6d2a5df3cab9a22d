/*
 * Maps each form button to the handler its tap runs, and reads localised names as display text.
 * onTapForAction only builds the handler: driver calls and state reads wait for the tap.
 * toButtonWidget uses the same mapping for popups but passes no driver, so there only ok, retry
 * and resendEmail do anything, by running the callback.
 */
#include "idp/headless_v2/ui_helper.h"

#include "idp/headless_v2/headless_v2_cubit.h"
#include "shell/core/extensions/outside_text.h"

namespace rododez::idp {

QString displayText(const std::optional<Name>& name) {
  if (!name) return {};
  try {
    // Reading the name can throw; it is caught here so that one unreadable text gives an empty
    // label instead of losing the whole form or popup.
    return shell::withoutBidiControls(name->getLocaleName().value_or(QString()));
  } catch (const FormReadError&) {
    return {};
  }
}

UiHelper::Handler UiHelper::onTapForAction(const ButtonModel& button, Handler callback,
                                           HeadlessV2Cubit* driver,
                                           const FormFieldModel* fieldData) {
  // A handler that does nothing is not the same as an empty one: with this the button stays
  // enabled and its tap has no effect, while `{}` tells the caller to disable it.
  const auto nothing = [] {};
  switch (button.action) {
    case ButtonAction::ok:
    case ButtonAction::retry: return callback ? callback : Handler(nothing);
    case ButtonAction::submit:
      if (driver == nullptr) return nothing;
      // Fields and forms are read from the state at the tap, so edits made after the button was
      // built are submitted too.
      return [driver] {
        driver->validateAndSubmit(driver->state().formFields, driver->state().forms);
      };
    case ButtonAction::exit:
      if (driver == nullptr) return {};
      return [driver] { driver->exitFlow(); };
    case ButtonAction::openEmail:
      if (driver == nullptr) return nothing;
      return [driver] { driver->exitFlow(); };
    case ButtonAction::resendEmail:
      // The driver is checked inside the handler because the callback has to run even without one.
      return [driver, callback] {
        if (driver != nullptr) driver->resendEmail();
        if (callback) callback();
      };
    case ButtonAction::registration:
    case ButtonAction::forgotPassword:
    case ButtonAction::changePassword:
    case ButtonAction::biometricAppLock: return nothing;
    case ButtonAction::login:
      if (driver == nullptr) return nothing;
      return [driver] { driver->restartOnPress(JsonFormScope::login); };
    case ButtonAction::subsequentLogin:
      if (driver == nullptr) return nothing;
      return [driver] { driver->subsequentLoginOnPress(); };
    case ButtonAction::reloadFlow:
      if (driver == nullptr) return nothing;
      return [driver] { driver->restartOnPress(driver->scope()); };
    case ButtonAction::logout:
      if (driver == nullptr) return nothing;
      return [driver] { driver->logout(); };
    case ButtonAction::removeAccount:
      if (driver == nullptr) return {};
      return [driver] { driver->triggerRemoveAccount(); };
    case ButtonAction::showPopup:
    case ButtonAction::showPopupAndSubmit: {
      if (driver == nullptr) return nothing;
      std::optional<QString> message;
      std::optional<QString> title;
      if (fieldData != nullptr) {
        message = displayText(fieldData->placeholder);
        title = displayText(fieldData->name);
        // displayText gives "" for a missing name as well as an unreadable one. The resets keep
        // them apart: a missing placeholder reaches showPopup as no message, an unreadable one as
        // "".
        if (!fieldData->placeholder) message.reset();
        if (!fieldData->name) title.reset();
      }
      const bool submit = button.action == ButtonAction::showPopupAndSubmit;
      return [driver, message, title, submit] { driver->showPopup(message, title, submit); };
    }
    case ButtonAction::forgotPin:
      if (driver == nullptr) return nothing;
      return [driver] { driver->restartOnPress(JsonFormScope::forgotPin); };
  }
  return nothing;
}

PopupAction UiHelper::toButtonWidget(const ButtonModel& button, Handler callback) {
  return PopupAction{displayText(button.text), true, onTapForAction(button, std::move(callback))};
}

}  // namespace rododez::idp
