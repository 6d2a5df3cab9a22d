/*
 * Reads forms from JSON into the model structs and writes them back. Text enters through
 * topObject, then the fromMap and fromJson readers descend from the form to its fields, their
 * attributes and errors, and the buttons and names inside those. A malformed member raises
 * FormReadError out of the whole read, so a caller never receives a half-filled model. The writers
 * descend the same way, but some members are normalised or left out, so written JSON need not
 * equal what was read.
 */
#include "idp/headless_v2/models/form_model.h"

#include "idp/headless_v2/models/json_read.h"

namespace rododez::idp {

namespace json {

// Never returns; readers dereference an optional right after calling it and rely on that. A null
// `value` stands for a member that is not there and is reported as "null", for example: "buttons":
// expected List, got null.
void wrongKind(const QString& key, const char* expected, const JsonValue* value) {
  const QString got = value == nullptr ? QStringLiteral("null") : value->kindName();
  throw FormReadError(
      QStringLiteral("\"%1\": expected %2, got %3").arg(key, QLatin1String(expected), got));
}

}  // namespace json

namespace {

std::optional<Name> optName(const JsonObject& object, const QString& key) {
  const JsonObject* inner = json::optObject(object, key);
  if (inner == nullptr) return std::nullopt;
  return Name::fromJson(*inner);
}

// None becomes a JSON null, so the member stays in the written object instead of disappearing.
JsonValue nameOrNull(const std::optional<Name>& name) {
  return name ? JsonValue(name->toJson()) : JsonValue();
}

// The common entry for JSON text. Syntax errors are turned into FormReadError, so callers of the
// text readers handle one exception type for both bad syntax and bad content. Valid JSON whose top
// level is an array or a plain value is refused too.
JsonObject topObject(QByteArrayView utf8) {
  JsonValue value;
  try {
    value = parseJson(utf8);
  } catch (const JsonFormatError& error) {
    throw FormReadError(error.what());
  }
  if (!value.isObject()) throw FormReadError(QStringLiteral("the JSON text is not an object"));
  return value.toObject();
}

}  // namespace

// ---- Name

Name::Name(std::optional<QString> enText, std::optional<QString> trText)
    : en(std::move(enText)), tr(std::move(trText)) {
  // Built from the members because the parameters have been moved from. getLocaleName reads this
  // object, so it must be filled here as well as `en` and `tr`.
  json.set(QStringLiteral("en"), json::orNull(en));
  json.set(QStringLiteral("tr"), json::orNull(tr));
}

Name Name::fromJson(const JsonObject& object) {
  Name name;
  name.en = json::optString(object, QStringLiteral("en"));
  name.tr = json::optString(object, QStringLiteral("tr"));
  // Keeps languages other than these two within reach of getLocaleName. The object also takes part
  // in the defaulted comparison, so two names with equal `en` and `tr` differ if their other
  // members do. toJson does not write the extra languages.
  name.json = object;
  return name;
}

JsonObject Name::toJson() const {
  return JsonObject{{QStringLiteral("en"), json::orNull(en)},
                    {QStringLiteral("tr"), json::orNull(tr)}};
}

// Works on `json`, not on `en` and `tr`, so assigning those two directly does not change the
// result. {"de": "Hallo", "tr": "Merhaba"} has no "en" and gives "Hallo", the first member. {"en":
// null, "tr": "Merhaba"} gives none, because a null "en" counts as found and no other language is
// tried.
std::optional<QString> Name::getLocaleName() const {
  const JsonValue* value = json.find(QStringLiteral("en"));
  if (value == nullptr) {
    if (json.empty()) return std::nullopt;
    value = &json.members().front().second;
  }
  if (value->isNull()) return std::nullopt;
  if (!value->isString()) {
    throw FormReadError(
        QStringLiteral("a localised text is a %1, not a String").arg(value->kindName()));
  }
  return value->toString();
}

// ---- ButtonModel

ButtonModel ButtonModel::fromMap(const JsonObject& object) {
  ButtonModel button;
  // The text is the one required member of a button; a missing action reads as ok and a missing
  // key as none.
  button.text = Name::fromJson(json::reqObject(object, QStringLiteral("text")));
  button.action = actionEnumForStr(json::optString(object, QStringLiteral("action")));
  // Only the string "true" counts; the server sends the flag as text.
  const JsonValue* include = object.find(QStringLiteral("includeInFormElement"));
  button.includeInFormElement =
      include != nullptr && include->isString() && include->toString() == QLatin1String("true");
  button.key = json::optString(object, QStringLiteral("key"));
  return button;
}

// The flag goes out as text because fromMap accepts nothing but the string "true" as set. An
// absent key is written as the text "null", not as a JSON null.
JsonObject ButtonModel::toMap() const {
  return JsonObject{
      {QStringLiteral("action"), toString(action)},
      {QStringLiteral("text"), text.toJson()},
      {QStringLiteral("includeInFormElement"),
       includeInFormElement ? QStringLiteral("true") : QStringLiteral("false")},
      {QStringLiteral("key"), key.value_or(QStringLiteral("null"))},
  };
}

// ---- FormErrorModel

FormErrorModel FormErrorModel::fromJson(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return fromMap(topObject(utf8));
}

FormErrorModel FormErrorModel::fromMap(const JsonObject& object) {
  FormErrorModel error;
  error.errorCode = json::optString(object, QStringLiteral("errorCode"));
  error.bottomPopUpTitle = optName(object, QStringLiteral("bottomPopUpTitle"));
  error.title = optName(object, QStringLiteral("title"));
  error.errorMessage = optName(object, QStringLiteral("errorMessage"));
  error.severe = json::optBool(object, QStringLiteral("severe")).value_or(false);
  auto buttons =
      json::optList<ButtonModel>(object, QStringLiteral("buttons"), &ButtonModel::fromMap);
  // The list is required although it may be empty: "buttons": [] is accepted, a missing member is
  // refused. The throw also guards the dereference below.
  if (!buttons) json::wrongKind(QStringLiteral("buttons"), "List", nullptr);
  error.buttons = std::move(*buttons);
  return error;
}

// Writes neither bottomPopUpTitle nor severe, so an error read back from this output has none and
// false for them.
JsonObject FormErrorModel::toMap() const {
  JsonArray list;
  for (const auto& button : buttons) list.emplace_back(button.toMap());
  return JsonObject{
      {QStringLiteral("errorCode"), json::orNull(errorCode)},
      {QStringLiteral("title"), nameOrNull(title)},
      {QStringLiteral("errorMessage"), nameOrNull(errorMessage)},
      {QStringLiteral("buttons"), std::move(list)},
  };
}

// ---- ResendCodeModel

ResendCodeModel ResendCodeModel::fromMap(const JsonObject& object) {
  ResendCodeModel model;
  // The only required member here; without it the whole read fails, including that of the
  // attributes or form around it.
  model.resend = json::reqBool(object, QStringLiteral("resend"));
  model.resendButtonText = optName(object, QStringLiteral("resendButtonText"));
  model.resendTimerText = optName(object, QStringLiteral("resendTimerText"));
  model.timer = json::optInt(object, QStringLiteral("timer"));
  return model;
}

JsonObject ResendCodeModel::toMap() const {
  return JsonObject{
      {QStringLiteral("resend"), resend},
      {QStringLiteral("resendButtonText"), nameOrNull(resendButtonText)},
      {QStringLiteral("resendTimerText"), nameOrNull(resendTimerText)},
      {QStringLiteral("timer"), json::orNull(timer)},
  };
}

ResendCodeModel ResendCodeModel::copyWith() const {
  ResendCodeModel copy = *this;
  copy.resend = true;
  return copy;
}

// ---- Attributes

Attributes Attributes::fromJson(const JsonObject& object) {
  Attributes a;
  a.minLength = json::optInt(object, QStringLiteral("minLength"));
  a.maxLength = json::optInt(object, QStringLiteral("maxLength"));
  a.regex = json::optString(object, QStringLiteral("regex"));
  a.allowedChars = json::optString(object, QStringLiteral("allowedChars"));
  a.mask = json::optString(object, QStringLiteral("mask"));
  a.dateFormat = json::optString(object, QStringLiteral("dateFormat"));
  a.optional = json::optBool(object, QStringLiteral("optional"));
  a.otpExpiry = json::optInt(object, QStringLiteral("otpExpiry"));
  a.otpRetryTime = json::optInt(object, QStringLiteral("otpRetryTime"));
  a.smsMsgTemplate = json::optString(object, QStringLiteral("smsMsgTemplate"));
  a.editable = json::optBool(object, QStringLiteral("editable"));
  // The nested objects may be absent, but one that is present must satisfy its own reader, so an
  // actionButton without a "text" object fails the attributes as a whole.
  if (const JsonObject* button = json::optObject(object, QStringLiteral("actionButton"))) {
    a.actionButton = ButtonModel::fromMap(*button);
  }
  if (const JsonObject* resend = json::optObject(object, QStringLiteral("resendCodeModel"))) {
    a.resendCodeModel = ResendCodeModel::fromMap(*resend);
  }
  a.saveInputs = json::optBool(object, QStringLiteral("saveInputs"));
  // Unlike the other flags, this one does not keep absence apart from false: a missing member is
  // written back as false, where a missing "editable" is written as null.
  a.capitalize = json::optBool(object, QStringLiteral("capitalize")).value_or(false);
  return a;
}

JsonObject Attributes::toJson() const {
  return JsonObject{
      {QStringLiteral("minLength"), json::orNull(minLength)},
      {QStringLiteral("maxLength"), json::orNull(maxLength)},
      {QStringLiteral("regex"), json::orNull(regex)},
      {QStringLiteral("allowedChars"), json::orNull(allowedChars)},
      {QStringLiteral("mask"), json::orNull(mask)},
      {QStringLiteral("dateFormat"), json::orNull(dateFormat)},
      {QStringLiteral("optional"), json::orNull(optional)},
      {QStringLiteral("otpExpiry"), json::orNull(otpExpiry)},
      {QStringLiteral("otpRetryTime"), json::orNull(otpRetryTime)},
      {QStringLiteral("smsMsgTemplate"), json::orNull(smsMsgTemplate)},
      {QStringLiteral("editable"), json::orNull(editable)},
      {QStringLiteral("actionButton"),
       actionButton ? JsonValue(actionButton->toMap()) : JsonValue()},
      {QStringLiteral("resendCodeModel"),
       resendCodeModel ? JsonValue(resendCodeModel->toMap()) : JsonValue()},
      {QStringLiteral("saveInputs"), json::orNull(saveInputs)},
      {QStringLiteral("capitalize"), capitalize},
  };
}

Attributes Attributes::copyWith() const {
  Attributes copy = *this;
  copy.saveInputs = false;
  return copy;
}

// ---- FormFieldModel

FormFieldModel FormFieldModel::fromMap(const JsonObject& object) {
  FormFieldModel field;
  field.key = json::optString(object, QStringLiteral("key"));
  field.attName = json::optString(object, QStringLiteral("attName"));
  // Kept as raw text rather than as an enum, so an unknown type survives toMap unchanged. getType
  // interprets it on demand.
  field.type = json::optString(object, QStringLiteral("type"));
  field.value = json::optString(object, QStringLiteral("value"));
  field.name = optName(object, QStringLiteral("name"));
  field.isClicked = json::optBool(object, QStringLiteral("isClicked"));
  field.placeholder = optName(object, QStringLiteral("placeholder"));
  if (const JsonObject* attributes = json::optObject(object, QStringLiteral("attributes"))) {
    field.attributes = Attributes::fromJson(*attributes);
  }
  if (const JsonObject* error = json::optObject(object, QStringLiteral("error"))) {
    field.error = FormErrorModel::fromMap(*error);
  }
  return field;
}

// Two ways of writing absence meet here: key, attName, type, value and isClicked appear as null,
// while name, placeholder, attributes and error are left out entirely. The set calls follow the
// member order of the output.
JsonObject FormFieldModel::toMap() const {
  JsonObject map{
      {QStringLiteral("key"), json::orNull(key)},
      {QStringLiteral("attName"), json::orNull(attName)},
      {QStringLiteral("type"), json::orNull(type)},
      {QStringLiteral("value"), json::orNull(value)},
  };
  if (name) map.set(QStringLiteral("name"), name->toJson());
  map.set(QStringLiteral("isClicked"), json::orNull(isClicked));
  if (placeholder) map.set(QStringLiteral("placeholder"), placeholder->toJson());
  if (attributes) map.set(QStringLiteral("attributes"), attributes->toJson());
  if (error) map.set(QStringLiteral("error"), error->toMap());
  return map;
}

// None means "keep", so this cannot clear a value back to none. With value "12", passing none
// leaves "12", and passing an empty string stores the empty string.
FormFieldModel FormFieldModel::copyWith(std::optional<QString> newValue) const {
  FormFieldModel copy = *this;
  if (newValue) copy.value = std::move(newValue);
  return copy;
}

JsonFormFieldType FormFieldModel::getType() const {
  if (!type) return JsonFormFieldType::textField;
  // The loop relies on checkbox being the last enumerator; a kind added after it would never be
  // found. "changeText" matches at index 7 and gives changeTextField, while the text
  // "changeTextField" matches nothing and falls through to textField.
  for (int i = 0; i <= static_cast<int>(JsonFormFieldType::checkbox); ++i) {
    const auto candidate = static_cast<JsonFormFieldType>(i);
    if (*type == typeText(candidate)) return candidate;
  }
  return JsonFormFieldType::textField;
}

// ---- FormModel

FormModel FormModel::fromJson(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return fromMap(topObject(utf8));
}

FormModel FormModel::fromJson(QByteArrayView utf8) { return fromMap(topObject(utf8)); }

FormModel FormModel::fromMap(const JsonObject& object) {
  FormModel form;
  form.formId = json::optString(object, QStringLiteral("formId"));
  form.formDisplayTitle = optName(object, QStringLiteral("formDisplayTitle"));
  form.formDescription = optName(object, QStringLiteral("formDescription"));
  form.formDisplayHeader =
      json::optBool(object, QStringLiteral("formDisplayHeader")).value_or(false);
  auto fields =
      json::optList<FormFieldModel>(object, QStringLiteral("formInputs"), &FormFieldModel::fromMap);
  // A form must carry "formInputs", even if the list is empty. The buttons below are treated more
  // leniently: a missing "formDisplayButtons" becomes an empty list.
  if (!fields) json::wrongKind(QStringLiteral("formInputs"), "List", nullptr);
  form.fields = std::move(*fields);
  form.formDisplayButtons = json::optList<ButtonModel>(object, QStringLiteral("formDisplayButtons"),
                                                       &ButtonModel::fromMap)
                                .value_or(std::vector<ButtonModel>{});
  form.formActionStatus = json::optBool(object, QStringLiteral("formActionStatus"));
  form.executeAction = json::optString(object, QStringLiteral("executeAction"));
  form.showPreviousInputs = json::optBool(object, QStringLiteral("showPreviousInputs"));
  // Always sets a value, as a missing text reads as ok. After a read the member is therefore never
  // none; it is none in a default-built form or in the result of copyWith.
  form.backButtonAction =
      actionEnumForStr(json::optString(object, QStringLiteral("backButtonAction")));
  return form;
}

// Every member is written, absent ones as null. "proceedAction" has no counterpart in the model:
// it is always null here and fromMap does not look at it.
JsonObject FormModel::toMap() const {
  JsonArray inputs;
  inputs.reserve(fields.size());
  for (const auto& field : fields) inputs.emplace_back(field.toMap());
  JsonArray buttons;
  for (const auto& button : formDisplayButtons) buttons.emplace_back(button.toMap());
  return JsonObject{
      {QStringLiteral("formId"), json::orNull(formId)},
      {QStringLiteral("formDisplayTitle"), nameOrNull(formDisplayTitle)},
      {QStringLiteral("formDescription"), nameOrNull(formDescription)},
      {QStringLiteral("formDisplayHeader"), formDisplayHeader},
      {QStringLiteral("formInputs"), std::move(inputs)},
      {QStringLiteral("formDisplayButtons"), std::move(buttons)},
      {QStringLiteral("formActionStatus"), json::orNull(formActionStatus)},
      {QStringLiteral("proceedAction"), JsonValue()},
      {QStringLiteral("executeAction"), json::orNull(executeAction)},
      {QStringLiteral("showPreviousInputs"), json::orNull(showPreviousInputs)},
      {QStringLiteral("backButtonAction"),
       backButtonAction ? JsonValue(toString(*backButtonAction)) : JsonValue()},
  };
}

QByteArray FormModel::toJson() const { return writeJson(JsonValue(toMap())); }

FormModel FormModel::copyWith(std::optional<std::vector<FormFieldModel>> newFields,
                              std::optional<bool> newFormActionStatus) const {
  // Starts from an empty form instead of copying `*this`, so a member added to FormModel is lost
  // here unless it gets a line of its own. The two members left behind are written as null by
  // toMap.
  FormModel copy;
  copy.formId = formId;
  copy.formDisplayTitle = formDisplayTitle;
  copy.formDescription = formDescription;
  copy.formDisplayHeader = formDisplayHeader;
  copy.formDisplayButtons = formDisplayButtons;
  copy.executeAction = executeAction;
  // None keeps the current fields, while an empty vector replaces them with no fields. The status
  // below follows the same rule, so a status already set can be changed but not reset to none.
  copy.fields = newFields ? std::move(*newFields) : fields;
  copy.formActionStatus = newFormActionStatus ? newFormActionStatus : formActionStatus;
  return copy;
}

}  // namespace rododez::idp
