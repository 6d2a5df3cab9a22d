/*
 * Chooses and builds the view for each form control, finds the inputs that the focus and the Enter
 * key depend on, and cleans up typed text. createFieldView switches on the control's kind and
 * passes the work to the matching view builder. The two index functions return the control's own
 * index, not its position in the list. filterInput and applyMask are pure text functions that hand
 * the text back unchanged when no pattern or mask is given.
 */
#include "idp/headless_v2/ui/field_views.h"

#include "idp/headless_v2/ui/button_field_views.h"
#include "idp/headless_v2/ui/otp_view.h"
#include "idp/headless_v2/ui/text_input_view.h"
#include "idp/headless_v2/ui/username_field_view.h"

#include <QRegularExpression>

namespace rododez::idp {

int firstInputIndex(const std::vector<std::shared_ptr<FieldWidget>>& controls) {
  for (std::size_t i = 0; i < controls.size(); ++i) {
    switch (controls[i]->kind()) {
      case JsonFormFieldType::textField:
      case JsonFormFieldType::changeTextField:
      case JsonFormFieldType::password:
      case JsonFormFieldType::username: return controls[i]->index();
      default: break;
    }
  }
  return -1;
}

int lastInputIndex(const std::vector<std::shared_ptr<FieldWidget>>& controls) {
  // Counts down with an unsigned index: the test runs before the decrement takes effect, so three
  // controls give 2, 1, 0, and an empty list skips the loop.
  for (std::size_t i = controls.size(); i-- > 0;) {
    switch (controls[i]->kind()) {
      case JsonFormFieldType::textField:
      case JsonFormFieldType::changeTextField:
      case JsonFormFieldType::password:
      case JsonFormFieldType::date: return controls[i]->index();
      default: break;
    }
  }
  return -1;
}

QString filterInput(const QString& text, const std::optional<QString>& allowedChars) {
  if (!allowedChars || allowedChars->isEmpty()) return text;
  const QRegularExpression pattern(*allowedChars);
  // A pattern that does not compile filters nothing, so a bad one from the form cannot block
  // typing.
  if (!pattern.isValid()) return text;
  QString out;
  // Joins all matches and drops what lies between them: "[0-9]" turns "a1b2" into "12".
  auto matches = pattern.globalMatch(text);
  while (matches.hasNext()) out += matches.next().captured(0);
  return out;
}

QString applyMask(const QString& text, const std::optional<QString>& mask) {
  if (!mask || mask->isEmpty()) return text;
  // The characters the user typed: everything but the mask's own literals at their places.
  QString raw;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Skips literals that an earlier pass put in, so that masking masked text again does not
    // double them. With the mask "##/##", "12/3" gives the raw digits "123" and comes out as
    // "12/3" again.
    if (i < mask->size() && mask->at(i) != QLatin1Char('#') && text.at(i) == mask->at(i)) continue;
    if (text.at(i).isDigit()) raw.append(text.at(i));
  }
  QString out;
  qsizetype next = 0;
  for (const QChar m : *mask) {
    // Stops as soon as the digits run out, so a literal appears only once a digit follows it: with
    // "##/##", "12" stays "12" and "123" becomes "12/3". Digits beyond the mask's places are
    // dropped.
    if (next >= raw.size()) break;
    if (m == QLatin1Char('#')) {
      out.append(raw.at(next++));
    } else {
      out.append(m);
    }
  }
  return out;
}

QWidget* createFieldView(const std::shared_ptr<FieldWidget>& control,
                         const FieldViewContext& context, QWidget* parent) {
  using namespace field_view;
  QWidget* view = nullptr;
  switch (control->kind()) {
    case JsonFormFieldType::textField:
    case JsonFormFieldType::changeTextField: {
      // The static casts here and below rely on kind() matching the control's real class; nothing
      // checks it at run time.
      auto text = std::static_pointer_cast<TextFieldWidget>(control);
      view = makeTextInputView(control, context, false, text->editable(), text->valueMustChange(),
                               false, parent);
      break;
    }
    case JsonFormFieldType::password:
      view = makeTextInputView(control, context, true, true, false, false, parent);
      break;
    case JsonFormFieldType::date:
      view = makeTextInputView(control, context, false, true, false, true, parent);
      break;
    case JsonFormFieldType::otp:
      view = makeOtpView(std::static_pointer_cast<OtpFieldWidget>(control), context, parent);
      break;
    case JsonFormFieldType::button:
      view = makeButtonFieldView(std::static_pointer_cast<ButtonFieldWidget>(control), context,
                                 parent);
      break;
    case JsonFormFieldType::displayText: view = makeDisplayTextView(*control, parent); break;
    case JsonFormFieldType::symbol: view = makeSymbolView(parent); break;
    case JsonFormFieldType::username: view = makeUsernameView(control, context, parent); break;
    case JsonFormFieldType::checkbox:
      view = makeCheckboxView(std::static_pointer_cast<CheckboxFieldWidget>(control), parent);
      break;
    case JsonFormFieldType::buttonWithBiometric:
    // An empty widget rather than null, because the property below is set on whatever view was
    // made.
    case JsonFormFieldType::biometric: view = new QWidget(parent); break;
  }
  // Each case above must set `view`; a kind added without a case would arrive here as a null
  // pointer.
  view->setProperty("fieldKind", toString(control->kind()));
  return view;
}

}  // namespace rododez::idp
