#pragma once
// The view of a text, password or date input.

#include "idp/headless_v2/ui/field_views.h"

#include <memory>

namespace rododez::idp::field_view {

// `obscurable` inputs are passwords (hidden, with an eye that shows them); `valueMustChange` counts
// an input as filled only once it differs from the value it came with.
QWidget* makeTextInputView(std::shared_ptr<FieldWidget> control, const FieldViewContext& context,
                           bool obscurable, bool enabled, bool valueMustChange, bool isDate,
                           QWidget* parent);

}  // namespace rododez::idp::field_view
