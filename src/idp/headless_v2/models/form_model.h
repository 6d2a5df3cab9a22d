#pragma once
// The form a page of the identity server carries as JSON, and what the application posts back.
// Readers are strict (a member that is present must have its kind; required members must be
// there) and raise FormReadError; writers give the members in the server's order, nulls included.

#include "idp/headless_v2/models/form_enums.h"
#include "idp/headless_v2/models/ordered_json.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace rododez::idp {

// A form, field or configuration that cannot be read.
class FormReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  explicit FormReadError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// A text in several languages, with the whole object as it was read.
struct Name {
  std::optional<QString> en;
  std::optional<QString> tr;
  JsonObject json;

  Name() = default;
  // A text the application makes: the object holds exactly "en" and "tr".
  Name(std::optional<QString> en, std::optional<QString> tr);

  static Name fromJson(const JsonObject& object);
  // Exactly "en" and "tr", null included.
  [[nodiscard]] JsonObject toJson() const;
  // "en" when the object has it, else its first member; none for an empty object. Raises
  // FormReadError when that member is neither a text nor null.
  [[nodiscard]] std::optional<QString> getLocaleName() const;

  friend bool operator==(const Name&, const Name&) = default;
};

struct ButtonModel {
  Name text;
  ButtonAction action = ButtonAction::ok;
  bool includeInFormElement = false;
  std::optional<QString> key;

  static ButtonModel fromMap(const JsonObject& object);
  [[nodiscard]] JsonObject toMap() const;

  friend bool operator==(const ButtonModel&, const ButtonModel&) = default;
};

struct FormErrorModel {
  std::optional<QString> errorCode;
  std::optional<Name> bottomPopUpTitle;
  std::optional<Name> title;
  std::optional<Name> errorMessage;
  bool severe = false;
  std::vector<ButtonModel> buttons;

  static FormErrorModel fromJson(const QString& text);
  static FormErrorModel fromMap(const JsonObject& object);
  [[nodiscard]] JsonObject toMap() const;

  friend bool operator==(const FormErrorModel&, const FormErrorModel&) = default;
};

struct ResendCodeModel {
  bool resend = false;
  std::optional<Name> resendButtonText;
  std::optional<Name> resendTimerText;
  std::optional<std::int64_t> timer;

  static ResendCodeModel fromMap(const JsonObject& object);
  [[nodiscard]] JsonObject toMap() const;
  // The same texts and timer, asking for a new code.
  [[nodiscard]] ResendCodeModel copyWith() const;

  friend bool operator==(const ResendCodeModel&, const ResendCodeModel&) = default;
};

struct Attributes {
  std::optional<std::int64_t> minLength;
  std::optional<std::int64_t> maxLength;
  std::optional<QString> regex;
  std::optional<QString> allowedChars;
  std::optional<QString> mask;
  std::optional<QString> dateFormat;
  std::optional<bool> optional;
  std::optional<std::int64_t> otpExpiry;
  std::optional<std::int64_t> otpRetryTime;
  std::optional<QString> smsMsgTemplate;
  std::optional<bool> editable;
  std::optional<ButtonModel> actionButton;
  std::optional<ResendCodeModel> resendCodeModel;
  std::optional<bool> saveInputs;
  bool capitalize = false;

  static Attributes fromJson(const JsonObject& object);
  [[nodiscard]] JsonObject toJson() const;
  // Every member kept except saveInputs, which becomes false.
  [[nodiscard]] Attributes copyWith() const;

  friend bool operator==(const Attributes&, const Attributes&) = default;
};

struct FormFieldModel {
  std::optional<QString> key;
  std::optional<QString> attName;
  std::optional<QString> type;
  std::optional<QString> value;
  std::optional<Name> name;
  std::optional<bool> isClicked;
  std::optional<Name> placeholder;
  std::optional<Attributes> attributes;
  std::optional<FormErrorModel> error;

  static FormFieldModel fromMap(const JsonObject& object);
  [[nodiscard]] JsonObject toMap() const;
  [[nodiscard]] FormFieldModel copyWith(std::optional<QString> newValue) const;
  // The kind its "type" selects (exact text); none or an unknown text is a text field.
  [[nodiscard]] JsonFormFieldType getType() const;

  // Attribute shortcuts with the protocol's defaults.
  [[nodiscard]] bool isOptional() const {
    return attributes && attributes->optional.value_or(false);
  }
  [[nodiscard]] bool savesInput() const {
    return attributes && attributes->saveInputs.value_or(false);
  }

  friend bool operator==(const FormFieldModel&, const FormFieldModel&) = default;
};

struct FormModel {
  std::optional<QString> formId;
  std::optional<Name> formDisplayTitle;
  std::optional<Name> formDescription;
  bool formDisplayHeader = false;
  std::vector<FormFieldModel> fields;
  std::vector<ButtonModel> formDisplayButtons;
  std::optional<bool> formActionStatus;
  std::optional<QString> executeAction;
  std::optional<bool> showPreviousInputs;
  std::optional<ButtonAction> backButtonAction;

  static FormModel fromJson(const QString& text);
  static FormModel fromJson(QByteArrayView utf8);
  static FormModel fromJson(const QByteArray& utf8) { return fromJson(QByteArrayView(utf8)); }
  static FormModel fromMap(const JsonObject& object);
  [[nodiscard]] JsonObject toMap() const;
  // The compact JSON text of toMap (UTF-8).
  [[nodiscard]] QByteArray toJson() const;
  // A copy carrying neither showPreviousInputs nor backButtonAction.
  [[nodiscard]] FormModel copyWith(
      std::optional<std::vector<FormFieldModel>> newFields = std::nullopt,
      std::optional<bool> newFormActionStatus = std::nullopt) const;

  friend bool operator==(const FormModel&, const FormModel&) = default;
};

}  // namespace rododez::idp
