#pragma once
// The view of the one-time-password control: one box per digit, its resend link or count-down and
// the code's validity.

#include "idp/headless_v2/ui/field_views.h"

#include <memory>

namespace rododez::idp::field_view {

QWidget* makeOtpView(std::shared_ptr<OtpFieldWidget> control, const FieldViewContext& context,
                     QWidget* parent);

}  // namespace rododez::idp::field_view
