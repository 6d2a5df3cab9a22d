/*
 * Turns a form read from a page into the state the screen draws, and looks after what the user
 * typed into it. A page load stores the form as current, fills its saved inputs and then calls
 * showNewForm, so the controls are built from fields already filled. Until the post,
 * updateFieldJson and updateFieldFillData bring the user's input back into the current form and
 * the next button. On submit the inputs to remember are saved, the form is serialised, and only
 * then does keepPostedSecrets move the PIN and code out of the fields.
 */
#include "idp/headless_v2/headless_v2_cubit.h"

#include "bridge/cx_event_builder/pin_texts.h"

#include <algorithm>

// The form's state: a new form's controls, the code fields' timers, the next button and the inputs
// kept across forms.

namespace rododez::idp {

namespace {

// The field types whose being filled decides the next button; a field of another type, or without
// a type, never holds the button back.
bool isTextLike(const std::optional<QString>& type) {
  return type && (*type == QLatin1String("text") || *type == QLatin1String("password") ||
                  *type == QLatin1String("date") || *type == QLatin1String("changeText"));
}

// Decides which values are wiped from the form after a post and kept only in postedSecrets_; a new
// secret type has to be added here to get the same treatment.
bool holdsSecret(const FormFieldModel& field) {
  const JsonFormFieldType type = field.getType();
  return type == JsonFormFieldType::password || type == JsonFormFieldType::otp;
}

}  // namespace

void HeadlessV2Cubit::showNewForm(const FormModel& form, const std::optional<QString>& postUrl) {
  fieldFillStatus_.clear();
  setOtpStates(form, previousForm_);
  std::vector<std::shared_ptr<FieldWidget>> controls;
  controls.reserve(form.fields.size());
  // One control per field in the same order: validateAndSubmit pairs control i with field i, so a
  // skipped field would shift input onto the wrong one.
  for (std::size_t i = 0; i < form.fields.size(); ++i) {
    controls.push_back(FieldWidget::fromFormField(form.fields[i], static_cast<int>(i)));
  }
  const std::optional<QString> title =
      form.formDisplayTitle ? form.formDisplayTitle->getLocaleName() : std::nullopt;
  const std::optional<QString> description =
      form.formDescription ? form.formDescription->getLocaleName() : std::nullopt;
  emitCopy([&](HeadlessV2State& s) {
    s.isFullScreenWithoutFields = form.formId == QStringLiteral("registration-complete");
    // A copy keeps what it is not given: a form without a title leaves the last one in place.
    if (title) s.formTitle = title;
    if (description) s.formDescription = description;
    s.formFields = form.fields;
    s.formButtons = form.formDisplayButtons;
    s.showHeaderLogo = form.formDisplayHeader;
    // The controls are moved out, so this change can be applied only once.
    s.forms = std::move(controls);
    // Without a new address the last one stays, and the next post goes there.
    if (postUrl) s.postUrl = postUrl;
    s.isNextButtonEnabled = false;
  });
  setUpNextButton(form);
}

// Sets the code field's part of the state. A form without a code field, or one with another id
// than the form before it, starts from the defaults; the same form shown again keeps its values
// except those set below. A retry time takes precedence over the resend timer: with a retry time
// of 30 the field is disabled for 30, even if the resend timer is 0.
void HeadlessV2Cubit::setOtpStates(const FormModel& form,
                                   const std::optional<FormModel>& previous) {
  const auto reset = [this] {
    emitCopy([](HeadlessV2State& s) {
      s.showNextButton = true;
      s.showOtpResendButton = false;
      s.otpResendRemTime = 0;
      s.otpDisabled = false;
      s.otpSessionRemTime = 0;
      s.otpExpired = false;
    });
  };
  const auto otp =
      std::find_if(form.fields.begin(), form.fields.end(),
                   [](const FormFieldModel& f) { return f.getType() == JsonFormFieldType::otp; });
  if (otp == form.fields.end()) {
    reset();
    return;
  }
  if (!previous || previous->formId != form.formId) reset();
  const std::optional<Attributes>& attributes = otp->attributes;
  const std::int64_t retry = attributes ? attributes->otpRetryTime.value_or(0) : 0;
  if (retry != 0) {
    emitCopy([retry](HeadlessV2State& s) {
      s.otpDisabled = true;
      s.otpDisabledRemTime = static_cast<int>(retry);
      s.showOtpResendButton = false;
    });
  } else if (attributes && attributes->resendCodeModel && attributes->resendCodeModel->timer == 0) {
    emitCopy([](HeadlessV2State& s) {
      s.showNextButton = false;
      s.showOtpResendButton = true;
    });
  } else {
    emitCopy([](HeadlessV2State& s) { s.showNextButton = false; });
  }
}

void HeadlessV2Cubit::setUpNextButton(const FormModel& form) {
  for (const FormFieldModel& field : form.fields) {
    // Optional fields and fields without a key stay out of the map, so they cannot block the
    // button; one that arrives with a value counts as filled at once.
    if (!isTextLike(field.type) || !field.key || field.isOptional()) continue;
    fieldFillStatus_[*field.key] = !field.value.value_or(QString()).isEmpty();
  }
  recomputeNextButton();
}

void HeadlessV2Cubit::updateFieldFillData(const QString& key, bool filled) {
  const auto found = fieldFillStatus_.find(key);
  // A key that setUpNextButton did not enter is ignored, not added: otherwise clearing an optional
  // field would disable the button.
  if (found != fieldFillStatus_.end()) found->second = filled;
  recomputeNextButton();
}

void HeadlessV2Cubit::recomputeNextButton() {
  // With no entries all_of is true, so a form without required text fields has its button enabled;
  // with one field filled and one empty it is disabled.
  const bool all = std::all_of(fieldFillStatus_.begin(), fieldFillStatus_.end(),
                               [](const auto& entry) { return entry.second; });
  emitCopy([all](HeadlessV2State& s) { s.isNextButtonEnabled = all; });
}

void HeadlessV2Cubit::fillSavedInputs(const FormModel& form) {
  for (const FormFieldModel& field : form.fields) {
    if (!field.savesInput()) continue;
    // Must match the key built in saveInputs: form "login" with field "user" gives "login-user",
    // and a missing part is written as "null".
    const QString key = form.formId.value_or(QStringLiteral("null")) + QLatin1Char('-') +
                        field.key.value_or(QStringLiteral("null"));
    const auto saved = savedInputs_.find(key);
    // The saved text stays the driver's own: the field gets a copy of it.
    if (saved != savedInputs_.end())
      updateFieldJson(field.copyWith(QString(saved->second.constData(), saved->second.size())));
  }
}

void HeadlessV2Cubit::saveInputs(const std::vector<FormFieldModel>& fields) {
  const QString formId =
      currentForm_ && currentForm_->formId ? *currentForm_->formId : QStringLiteral("null");
  for (const FormFieldModel& field : fields) {
    if (!field.savesInput()) continue;
    const QString value = field.value.value_or(QString());
    QString& saved =
        savedInputs_[formId + QLatin1Char('-') + field.key.value_or(QStringLiteral("null"))];
    // Overwritten before the assignment, which would otherwise release the old text with its
    // characters still in memory.
    bridge::overwrite(saved);
    // A copy of the driver's own, overwritten when the flow no longer needs it.
    saved = QString(value.constData(), value.size());
  }
}

void HeadlessV2Cubit::forgetSavedInputs() {
  for (auto& [key, value] : savedInputs_) bridge::overwrite(value);
  savedInputs_.clear();
}

void HeadlessV2Cubit::keepPostedSecrets() {
  if (!currentForm_) return;
  // Values posted with another form must not be restored into this one, even where the field keys
  // are the same.
  if (postedFormId_ != currentForm_->formId) forgetPostedSecrets();
  postedFormId_ = currentForm_->formId;
  for (const FormFieldModel& field : currentForm_->fields) {
    if (!holdsSecret(field) || !field.value || !field.key) continue;
    QString& kept = postedSecrets_[*field.key];
    bridge::overwrite(kept);
    // Qt strings share their buffer when copied, so the kept value is built from the characters
    // and does not depend on the field wiped below.
    kept = QString(field.value->constData(), field.value->size());
  }
  wipeSecretFields();
}

void HeadlessV2Cubit::wipeSecretFields() {
  if (!currentForm_) return;
  for (FormFieldModel& field : currentForm_->fields) {
    if (!holdsSecret(field)) continue;
    if (field.value) bridge::wipe(*field.value);
    field.value.reset();
  }
}

void HeadlessV2Cubit::forgetPostedSecrets() {
  for (auto& [key, value] : postedSecrets_) bridge::overwrite(value);
  postedSecrets_.clear();
  postedFormId_.reset();
}

// Works only while the current form is the one last posted, and fills only secret fields that are
// absent or empty, so a newly typed PIN or code wins over the kept one.
void HeadlessV2Cubit::restorePostedSecrets() {
  if (!currentForm_ || postedFormId_ != currentForm_->formId) return;
  for (FormFieldModel& field : currentForm_->fields) {
    if (!holdsSecret(field) || !field.key || (field.value && !field.value->isEmpty())) continue;
    const auto kept = postedSecrets_.find(*field.key);
    if (kept == postedSecrets_.end()) continue;
    field.value = QString(kept->second.constData(), kept->second.size());
  }
}

// Replaces the first field with the same key as a whole, in place, so loops over the form's fields
// stay valid while calling it. A field with no key, an empty key or an unknown one changes
// nothing. Pass a separate field, not a reference into the current form, whose secret would be
// wiped before it is assigned.
void HeadlessV2Cubit::updateFieldJson(const FormFieldModel& field) {
  if (!currentForm_) return;
  for (FormFieldModel& candidate : currentForm_->fields) {
    if (candidate.key && !candidate.key->isEmpty() && candidate.key == field.key) {
      // A secret value replaced here is no one's any more.
      if (candidate.value && holdsSecret(candidate)) bridge::wipe(*candidate.value);
      candidate = field;
      return;
    }
  }
}

}  // namespace rododez::idp
