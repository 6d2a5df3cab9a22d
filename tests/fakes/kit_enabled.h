#pragma once
// Whether a customer can press a control: Qt's own enabled flag, which the kit's controls keep
// (a greyed-out filled button is disabled in Qt's terms, so is a button inside a disabled page).

#include <QWidget>

namespace rododez::testing {

// False for no widget and for a widget Qt disables (itself or through a parent).
inline bool kitEnabled(const QWidget* widget) { return widget != nullptr && widget->isEnabled(); }

}  // namespace rododez::testing
