/*
 * Builds the control for each kind of form field and settles what the user's input is worth:
 * whether it is acceptable and which value goes back to the driver. The text, password and date
 * controls share one length rule and plug in either the pattern test or the date check. The code
 * input goes further: once complete, it stores the code in its field and submits that field
 * through the driver it was given. Typed passwords and codes are kept in buffers of the control's
 * own and overwritten when replaced or destroyed.
 */
#include "idp/headless_v2/field_widget.h"

#include "bridge/cx_event_builder/pin_texts.h"

#include "idp/headless_v2/headless_v2_cubit.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

namespace rododez::idp {

FieldWidget::~FieldWidget() = default;

// Done in this destructor because the base class releases text_ only after this body has run.
PasswordFieldWidget::~PasswordFieldWidget() { bridge::overwrite(text_); }

void PasswordFieldWidget::setText(QString text) {
  // A copy of the control's own: the input's buffer stays the input's alone, so typing never
  // moves it (a moved buffer would leave what was typed so far behind).
  QString own(text.constData(), text.size());
  // The copy is taken first, so the new text has been read before the old buffer is overwritten.
  bridge::wipe(text_);
  text_ = std::move(own);
}

// A complete code lies in two separate buffers, the input's text and the field's value, so both
// are overwritten.
OtpFieldWidget::~OtpFieldWidget() {
  bridge::overwrite(text_);
  if (field_.value) bridge::overwrite(*field_.value);
}

std::shared_ptr<FieldWidget> FieldWidget::fromFormField(const FormFieldModel& field, int index) {
  switch (field.getType()) {
    case JsonFormFieldType::textField:
      return std::make_shared<TextFieldWidget>(field, index, false);
    case JsonFormFieldType::changeTextField:
      return std::make_shared<TextFieldWidget>(field, index, true);
    case JsonFormFieldType::password: return std::make_shared<PasswordFieldWidget>(field, index);
    case JsonFormFieldType::date: return std::make_shared<DateFieldWidget>(field, index);
    case JsonFormFieldType::otp: return std::make_shared<OtpFieldWidget>(field, index);
    case JsonFormFieldType::button: return std::make_shared<ButtonFieldWidget>(field, index);
    case JsonFormFieldType::displayText:
      return std::make_shared<DisplayTextFieldWidget>(field, index);
    case JsonFormFieldType::symbol: return std::make_shared<SymbolFieldWidget>(field, index);
    case JsonFormFieldType::username: return std::make_shared<UsernameFieldWidget>(field, index);
    case JsonFormFieldType::checkbox: return std::make_shared<CheckboxFieldWidget>(field, index);
    // The biometric kinds leave the switch and reach the throw below, so a caller never receives a
    // null control.
    case JsonFormFieldType::buttonWithBiometric:
    case JsonFormFieldType::biometric: break;
  }
  throw FormReadError(
      QStringLiteral("no control for a field of kind %1").arg(toString(field.getType())));
}

// The match is not anchored: a pattern of one digit accepts "a1", so a pattern meant for the whole
// input has to carry its own anchors.
bool patternMatches(const FormFieldModel& field, const QString& input) {
  if (!field.attributes || !field.attributes->regex) return true;
  const QRegularExpression pattern(*field.attributes->regex);
  // A pattern the server got wrong accepts nothing rather than everything.
  if (!pattern.isValid()) return false;
  return pattern.match(input).hasMatch();
}

// With a minimum of 8, "abc" fails even in an optional field, while an empty input passes only if
// the field is optional. With no minimum, an empty input goes to the test like any other.
bool passesTextRule(const FormFieldModel& field, const QString& input,
                    bool (*test)(const FormFieldModel&, const QString&)) {
  const std::int64_t minLength = field.attributes ? field.attributes->minLength.value_or(0) : 0;
  if (input.size() >= minLength) return test(field, input);
  if (!input.isEmpty()) return false;
  return field.isOptional();
}

bool dateCheck(const FormFieldModel& field, const QString& input) {
  if (!field.attributes || !field.attributes->regex) return true;
  const QRegularExpression pattern(*field.attributes->regex);
  // Here the pattern only decides whether the text is read as a date; a text it does not match is
  // accepted.
  if (!pattern.isValid() || !pattern.match(input).hasMatch()) return true;
  QString separator = QStringLiteral(".");
  if (field.attributes->mask) {
    QString literal = *field.attributes->mask;
    // What is left of the mask is its fixed characters, and the first one separates the parts:
    // "##/##/####" leaves "//", so "/" is used. Without a mask it is a full stop.
    literal.remove(QLatin1Char('#'));
    if (!literal.isEmpty()) separator = literal.left(1);
  }
  const QStringList parts = input.split(separator);
  // Day, month and year are all needed; a shorter text is not a date.
  if (parts.size() < 3) return false;
  // A part that is not a number reads as 0 and takes part in the roll-over below.
  const int day = parts[0].toInt();
  const int month = parts[1].toInt();
  const int year = parts[2].toInt();
  // Years count astronomically, as the calendar arithmetic of the rule does: year 0 is the year
  // before 1 (the calendar's 1 BC, year -1 here), a year n below 0 the calendar's year n - 1.
  // Out-of-range parts roll over (month 13 is January next year).
  const int calendarYear = year <= 0 ? year - 1 : year;
  // Starting from 1 January and adding lets each part roll over: 31.02.2023 becomes 1 February
  // plus 30 days, 3 March 2023.
  const QDate date = QDate(calendarYear, 1, 1).addMonths(month - 1).addDays(day - 1);
  if (!date.isValid()) return false;
  const QDateTime midnight(date, QTime(0, 0));
  // Positive for a past date. At noon, tomorrow's midnight is 43200 seconds ahead and gives 0
  // days, so it passes; the midnight after it is 129600 ahead, gives -1 and fails.
  const qint64 seconds = midnight.secsTo(QDateTime::currentDateTime());
  // Whole days rounded towards zero: anything less than a day ahead counts as 0.
  return seconds / 86400 >= 0;
}

QString unmasked(const QString& input, const std::optional<QString>& mask) {
  if (!mask || mask->isEmpty()) return input;
  QString out;
  for (qsizetype i = 0; i < input.size(); ++i) {
    // Compared position by position: with the mask "##.##", "12.34" gives "1234", but "1234" stays
    // whole because its third character is not the mask's. Characters beyond the mask's end are
    // kept.
    if (i < mask->size() && mask->at(i) != QLatin1Char('#') && input.at(i) == mask->at(i)) continue;
    out.append(input.at(i));
  }
  return out;
}

// The field is copied into the base, not moved, because its value and attributes are still read
// here.
TextFieldWidget::TextFieldWidget(FormFieldModel field, int index, bool valueMustChange)
    : FieldWidget(field, index, field.value.value_or(QString())),
      editable_(field.attributes ? field.attributes->editable.value_or(true) : true),
      valueMustChange_(valueMustChange) {}

// A read-only field always passes. Otherwise the trimmed text replaces the input, and the pattern
// sees it with the mask's characters still in, unlike getValue().
bool TextFieldWidget::validate() {
  if (!editable_) return true;
  text_ = text_.trimmed();
  return passesTextRule(field_, text_, &patternMatches);
}

QString TextFieldWidget::getValue() const {
  return unmasked(text_, field_.attributes ? field_.attributes->mask : std::nullopt).trimmed();
}

bool TextFieldWidget::isFilled() const {
  if (text_.isEmpty()) return false;
  if (!valueMustChange_) return true;
  // If the field came with "anna", typing "anna " does not count as a change.
  return text_.trimmed() != field_.value.value_or(QString());
}

// Not trimmed, so spaces at either end count towards the length and stay in the value.
bool PasswordFieldWidget::validate() { return passesTextRule(field_, text_, &patternMatches); }

bool DateFieldWidget::validate() { return passesTextRule(field_, text_, &dateCheck); }

// The length is read from field_, since the parameter has already been moved into the base.
// Without a maximum length, six digits are expected.
OtpFieldWidget::OtpFieldWidget(FormFieldModel field, int index)
    : FieldWidget(std::move(field), index),
      digitCount_(
          static_cast<int>(field_.attributes ? field_.attributes->maxLength.value_or(6) : 6)) {}

bool OtpFieldWidget::validate() {
  // Passed on before the length check, so the driver's state is updated even when the code is
  // refused.
  if (driver_ != nullptr) driver_->setOtpResendRemTime(lastResendSeconds_.value_or(0));
  if (text_.size() == digitCount_) return true;
  return field_.isOptional();
}

// `code` must not refer to text_ itself, which is wiped before `code` is read.
void OtpFieldWidget::onCodeChanged(const QString& code) {
  // Copies of the control's own, so the input's buffer stays the input's alone.
  bridge::wipe(text_);
  text_ = QString(code.constData(), code.size());
  // An incomplete code changes only the text; nothing is stored in the field or submitted.
  if (code.size() != digitCount_) return;
  if (field_.value) bridge::wipe(*field_.value);
  field_.value = QString(code.constData(), code.size());
  if (driver_ == nullptr) return;
  if (lastResendSeconds_) driver_->setOtpResendRemTime(*lastResendSeconds_);
  if (lastValiditySeconds_) driver_->setOtpSessionRemTime(*lastValiditySeconds_);
  driver_->submitDetached({field_});
}

void OtpFieldWidget::requestResend() {
  if (field_.attributes && field_.attributes->resendCodeModel) {
    field_.attributes->resendCodeModel = field_.attributes->resendCodeModel->copyWith();
  }
  if (driver_ == nullptr) return;
  // resendOtp() takes no field and sends the driver's current form, so the field is handed over
  // first.
  driver_->updateFieldJson(field_);
  driver_->resendOtp();
}

ButtonModel ButtonFieldWidget::buttonModel() const {
  if (field_.attributes && field_.attributes->actionButton) return *field_.attributes->actionButton;
  ButtonModel button;
  button.text = Name(QString(), std::nullopt);
  button.action = ButtonAction::submit;
  return button;
}

// text_ itself keeps the mask and any outer spaces; only the returned value loses them.
QString UsernameFieldWidget::getValue() const {
  return unmasked(text_, field_.attributes ? field_.attributes->mask : std::nullopt).trimmed();
}

}  // namespace rododez::idp
