#pragma once
// Pressing a popup's button by its label, as a customer does.

#include <gtest/gtest.h>

#include <QString>

#include "fakes/event_loop.h"
#include "fakes/widget_lookup.h"
#include "shell/features/popup/ui/popup_views.h"

namespace rododez::testing {

// Presses the button labelled `label` under `popup` and lets what it queued run; a test failure
// when there is none.
inline void pressPopupButton(const QWidget* popup, const QString& label) {
  for (shell::PopupButton* button : widgetsOf<shell::PopupButton>(popup)) {
    if (button->label() == label) {
      button->press();
      settle();
      return;
    }
  }
  ADD_FAILURE() << "no button " << label.toStdString();
}

}  // namespace rododez::testing
