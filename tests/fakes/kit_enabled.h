#pragma once
// Whether a customer can press a control. The kit's filled button keeps its disabled state in its
// own parameters and leaves Qt's enabled flag alone, so QWidget::isEnabled() is true for it even
// while it is greyed out and ignores taps; a test that reads Qt's flag on it checks nothing.

#include <QWidget>

#include "kit/buttons/wla_primary_button.h"

namespace rododez::testing {

// False for no widget, for a widget Qt disables (itself or through a parent) and for a kit button
// disabled through its parameters.
inline bool kitEnabled(const QWidget* widget) {
  if (widget == nullptr || !widget->isEnabled()) return false;
  if (const auto* button = dynamic_cast<const kit::WlaPrimaryButton*>(widget)) {
    return !button->isDisabled();
  }
  return true;
}

}  // namespace rododez::testing
