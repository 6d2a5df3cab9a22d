#pragma once
// The controls of a form's fields. Each control holds what its input holds (the text a text
// controller would keep, the tick of a checkbox) and answers the driver's three questions when
// the user submits: is the input acceptable, which value goes into the field, and whether the
// field counts as clicked. The screen draws each control with a view of its own.

#include "idp/headless_v2/models/form_model.h"

#include <QString>

#include <memory>
#include <optional>

namespace rododez::idp {

class HeadlessV2Cubit;

class FieldWidget {
 public:
  virtual ~FieldWidget();

  // The control of the field's kind; raises FormReadError for the biometric kinds, which have none.
  static std::shared_ptr<FieldWidget> fromFormField(const FormFieldModel& field, int index);

  [[nodiscard]] virtual JsonFormFieldType kind() const = 0;
  [[nodiscard]] const FormFieldModel& field() const { return field_; }
  [[nodiscard]] int index() const { return index_; }

  [[nodiscard]] virtual bool validate() { return true; }
  [[nodiscard]] virtual QString getValue() const { return field_.value.value_or(QString()); }
  [[nodiscard]] virtual std::optional<bool> isClicked() const { return field_.isClicked; }

  // The input's text (text-like controls and the code input); other controls hold none.
  [[nodiscard]] const QString& text() const { return text_; }
  virtual void setText(QString text) { text_ = std::move(text); }

 protected:
  FieldWidget(FormFieldModel field, int index, QString text = {})
      : field_(std::move(field)), index_(index), text_(std::move(text)) {}

  FormFieldModel field_;
  int index_;
  QString text_;
};

// The minimum-length rule shared by the text, password and date controls; `test` is the pattern
// test or the date check, applied once the input is long enough.
bool passesTextRule(const FormFieldModel& field, const QString& input,
                    bool (*test)(const FormFieldModel&, const QString&));
// Whether the field's pattern matches somewhere in the input (no pattern: true).
bool patternMatches(const FormFieldModel& field, const QString& input);
// The date check: no pattern, or no match, is valid; else day, month and year at the mask's
// separator must not lie more than a day ahead.
bool dateCheck(const FormFieldModel& field, const QString& input);
// The input without the characters the mask puts in (every mask character other than "#").
QString unmasked(const QString& input, const std::optional<QString>& mask);

class TextFieldWidget : public FieldWidget {
 public:
  TextFieldWidget(FormFieldModel field, int index, bool valueMustChange);
  [[nodiscard]] JsonFormFieldType kind() const override {
    return valueMustChange_ ? JsonFormFieldType::changeTextField : JsonFormFieldType::textField;
  }
  [[nodiscard]] bool editable() const { return editable_; }
  [[nodiscard]] bool valueMustChange() const { return valueMustChange_; }
  bool validate() override;
  [[nodiscard]] QString getValue() const override;
  // Whether the input counts as filled for the Next button.
  [[nodiscard]] bool isFilled() const;

 private:
  bool editable_;
  bool valueMustChange_;
};

class PasswordFieldWidget : public FieldWidget {
 public:
  PasswordFieldWidget(FormFieldModel field, int index) : FieldWidget(std::move(field), index) {}
  // The typed secret is overwritten where it lies: every holder of it is done when its control is.
  ~PasswordFieldWidget() override;
  [[nodiscard]] JsonFormFieldType kind() const override { return JsonFormFieldType::password; }
  // Keeps a copy of its own, and overwrites the one it had.
  void setText(QString text) override;
  bool validate() override;
  [[nodiscard]] QString getValue() const override { return text_; }
  [[nodiscard]] bool isFilled() const { return !text_.isEmpty(); }
};

class DateFieldWidget : public FieldWidget {
 public:
  DateFieldWidget(FormFieldModel field, int index) : FieldWidget(std::move(field), index) {}
  [[nodiscard]] JsonFormFieldType kind() const override { return JsonFormFieldType::date; }
  bool validate() override;
  [[nodiscard]] QString getValue() const override { return text_; }
};

class OtpFieldWidget : public FieldWidget {
 public:
  OtpFieldWidget(FormFieldModel field, int index);
  ~OtpFieldWidget() override;
  [[nodiscard]] JsonFormFieldType kind() const override { return JsonFormFieldType::otp; }
  [[nodiscard]] int digitCount() const { return digitCount_; }
  bool validate() override;
  [[nodiscard]] QString getValue() const override { return text_; }

  // The driver, known once the control is shown.
  void setDriver(HeadlessV2Cubit* driver) { driver_ = driver; }
  // The entered code changed: once complete it is stored and the field is submitted on its own.
  void onCodeChanged(const QString& code);
  // Resend tapped: the field asks for a new code and the driver posts it.
  void requestResend();
  void rememberResendSeconds(int seconds) { lastResendSeconds_ = seconds; }
  void rememberValiditySeconds(int seconds) { lastValiditySeconds_ = seconds; }
  [[nodiscard]] std::optional<int> lastResendSeconds() const { return lastResendSeconds_; }
  [[nodiscard]] std::optional<int> lastValiditySeconds() const { return lastValiditySeconds_; }

 private:
  int digitCount_;
  HeadlessV2Cubit* driver_ = nullptr;
  std::optional<int> lastResendSeconds_;
  std::optional<int> lastValiditySeconds_;
};

class ButtonFieldWidget : public FieldWidget {
 public:
  ButtonFieldWidget(FormFieldModel field, int index) : FieldWidget(std::move(field), index) {}
  [[nodiscard]] JsonFormFieldType kind() const override { return JsonFormFieldType::button; }
  // The attribute's action button, or an empty-text submit button.
  [[nodiscard]] ButtonModel buttonModel() const;
};

class DisplayTextFieldWidget : public FieldWidget {
 public:
  DisplayTextFieldWidget(FormFieldModel field, int index) : FieldWidget(std::move(field), index) {}
  [[nodiscard]] JsonFormFieldType kind() const override { return JsonFormFieldType::displayText; }
};

class SymbolFieldWidget : public FieldWidget {
 public:
  SymbolFieldWidget(FormFieldModel field, int index) : FieldWidget(std::move(field), index) {}
  [[nodiscard]] JsonFormFieldType kind() const override { return JsonFormFieldType::symbol; }
};

class UsernameFieldWidget : public FieldWidget {
 public:
  UsernameFieldWidget(FormFieldModel field, int index)
      : FieldWidget(field, index, field.value.value_or(QString())) {}
  [[nodiscard]] JsonFormFieldType kind() const override { return JsonFormFieldType::username; }
  [[nodiscard]] QString getValue() const override;
};

class CheckboxFieldWidget : public FieldWidget {
 public:
  CheckboxFieldWidget(FormFieldModel field, int index) : FieldWidget(std::move(field), index) {}
  [[nodiscard]] JsonFormFieldType kind() const override { return JsonFormFieldType::checkbox; }
  [[nodiscard]] bool ticked() const { return field_.isClicked.value_or(false); }
  // The tick is kept in the field's isClicked.
  void setTicked(bool ticked) { field_.isClicked = ticked; }
};

}  // namespace rododez::idp
