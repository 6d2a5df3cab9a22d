#pragma once

#include <QString>

#include <optional>

namespace rododez::idp {

// What a form button does; the JSON texts are the server's.
enum class ButtonAction {
  ok,
  retry,
  submit,
  exit,
  openEmail,
  resendEmail,
  registration,
  login,
  subsequentLogin,
  forgotPassword,
  changePassword,
  reloadFlow,
  logout,
  biometricAppLock,
  removeAccount,
  showPopup,
  showPopupAndSubmit,
  forgotPin,
};

// The JSON text of the action ("open_email", "reload_flow", ...).
QString toString(ButtonAction action);
// None, "ok" and any unknown text give ok; "delete_account" gives submit.
ButtonAction actionEnumForStr(const std::optional<QString>& text);

// The kind of a form field, chosen by the field's "type" text.
enum class JsonFormFieldType {
  textField,
  password,
  date,
  otp,
  button,
  displayText,
  symbol,
  changeTextField,
  buttonWithBiometric,
  biometric,
  username,
  checkbox,
};

// "JsonFormFieldType.textField" and siblings.
QString toString(JsonFormFieldType type);
// The "type" text that selects the kind ("text", "changeText", ...).
QString typeText(JsonFormFieldType type);

// The purpose of a form flow; each has a client id of its own.
enum class JsonFormScope {
  login,
  subsequentLogin,
  removeDevice,
  changePin,
  removeUserAuth,
  forgotPin
};

// "JsonFormScope.login" and siblings.
QString toString(JsonFormScope scope);

}  // namespace rododez::idp
