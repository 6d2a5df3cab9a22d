/*
 * Translates the button, field and scope enums to text, and button texts back to actions. Actions
 * and field types are looked up by scanning constant tables, so their row order is free, while
 * scopes index an array by enumerator value and depend on its order.
 */
#include "idp/headless_v2/models/form_enums.h"

#include <array>
#include <utility>

namespace rododez::idp {

namespace {

// Serves both directions, so a new action needs a row here: without one it is written as "ok" and
// its own text is read as ok.
constexpr std::array<std::pair<ButtonAction, const char*>, 18> kActions{{
    {ButtonAction::ok, "ok"},
    {ButtonAction::retry, "retry"},
    {ButtonAction::submit, "submit"},
    {ButtonAction::exit, "exit"},
    {ButtonAction::openEmail, "open_email"},
    {ButtonAction::resendEmail, "resend_email"},
    {ButtonAction::registration, "registration"},
    {ButtonAction::login, "login"},
    {ButtonAction::subsequentLogin, "subsequentLogin"},
    {ButtonAction::forgotPassword, "forgotPassword"},
    {ButtonAction::changePassword, "changePassword"},
    {ButtonAction::reloadFlow, "reload_flow"},
    {ButtonAction::logout, "logout"},
    {ButtonAction::biometricAppLock, "biometricAppLock"},
    {ButtonAction::removeAccount, "removeAccount"},
    {ButtonAction::showPopup, "showPopup"},
    {ButtonAction::showPopupAndSubmit, "showPopupAndSubmit"},
    {ButtonAction::forgotPin, "forgotPin"},
}};

// `name` is the enumerator's spelling, used by toString; `text` is what the JSON "type" member
// holds, used by typeText. They differ for textField ("text") and changeTextField ("changeText").
struct TypeEntry {
  JsonFormFieldType type;
  const char* name;
  const char* text;
};

constexpr std::array<TypeEntry, 12> kTypes{{
    {JsonFormFieldType::textField, "textField", "text"},
    {JsonFormFieldType::password, "password", "password"},
    {JsonFormFieldType::date, "date", "date"},
    {JsonFormFieldType::otp, "otp", "otp"},
    {JsonFormFieldType::button, "button", "button"},
    {JsonFormFieldType::displayText, "displayText", "displayText"},
    {JsonFormFieldType::symbol, "symbol", "symbol"},
    {JsonFormFieldType::changeTextField, "changeTextField", "changeText"},
    {JsonFormFieldType::buttonWithBiometric, "buttonWithBiometric", "buttonWithBiometric"},
    {JsonFormFieldType::biometric, "biometric", "biometric"},
    {JsonFormFieldType::username, "username", "username"},
    {JsonFormFieldType::checkbox, "checkbox", "checkbox"},
}};

}  // namespace

QString toString(ButtonAction action) {
  for (const auto& [value, text] : kActions) {
    if (value == action) return QString::fromLatin1(text);
  }
  return QStringLiteral("ok");
}

ButtonAction actionEnumForStr(const std::optional<QString>& text) {
  if (!text) return ButtonAction::ok;
  // An alias that works in one direction only: the action read from it is written back as
  // "submit". The comparisons here are exact, so "Submit" matches nothing and gives ok.
  if (*text == QLatin1String("delete_account")) return ButtonAction::submit;
  for (const auto& [value, name] : kActions) {
    if (*text == QLatin1String(name)) return value;
  }
  return ButtonAction::ok;
}

QString toString(JsonFormFieldType type) {
  for (const auto& entry : kTypes) {
    if (entry.type == type) return QStringLiteral("JsonFormFieldType.") + QLatin1String(entry.name);
  }
  return {};
}

QString typeText(JsonFormFieldType type) {
  for (const auto& entry : kTypes) {
    if (entry.type == type) return QString::fromLatin1(entry.text);
  }
  return {};
}

// The names must stand in the order of JsonFormScope, since the value is the index: changePin is 3
// and picks the fourth name. A new scope needs its name at the same position.
QString toString(JsonFormScope scope) {
  static constexpr std::array<const char*, 6> kNames{"login",     "subsequentLogin", "removeDevice",
                                                     "changePin", "removeUserAuth",  "forgotPin"};
  return QStringLiteral("JsonFormScope.") + QLatin1String(kNames[static_cast<std::size_t>(scope)]);
}

}  // namespace rododez::idp
