#pragma once
// The views of the form's buttons, display texts, symbols and checkboxes.

#include "idp/headless_v2/ui/field_views.h"

#include <memory>

namespace rododez::idp::field_view {

QWidget* makeButtonFieldView(std::shared_ptr<ButtonFieldWidget> control,
                             const FieldViewContext& context, QWidget* parent);
QWidget* makeDisplayTextView(const FieldWidget& control, QWidget* parent);
QWidget* makeSymbolView(QWidget* parent);
QWidget* makeCheckboxView(std::shared_ptr<CheckboxFieldWidget> control, QWidget* parent);

}  // namespace rododez::idp::field_view
