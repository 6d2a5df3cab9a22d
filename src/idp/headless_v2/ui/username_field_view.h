#pragma once
// The view of the user-name control: the chosen user, and the list of the users of this computer
// that it opens.

#include "idp/headless_v2/ui/field_views.h"

#include <memory>

namespace rododez::idp::field_view {

QWidget* makeUsernameView(std::shared_ptr<FieldWidget> control, const FieldViewContext& context,
                          QWidget* parent);

}  // namespace rododez::idp::field_view
