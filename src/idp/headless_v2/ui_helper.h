#pragma once

#include "idp/headless_v2/models/form_model.h"

#include <QString>

#include <functional>
#include <vector>

namespace rododez::idp {

class HeadlessV2Cubit;

// A button of a popup the driver asks for: the screen draws it as a text button.
struct PopupAction {
  QString label;
  bool autofocus = true;
  std::function<void()> onTap;
};

class UiHelper {
 public:
  using Handler = std::function<void()>;

  // The tap handler of a button by its action, or an empty function when the button has none
  // (exit and removeAccount without a driver: the control is then disabled). `callback` is the
  // host's own action (closing a popup or the screen's top route); `fieldData` the field of a
  // button field. The driver must outlive the handler's use.
  static Handler onTapForAction(const ButtonModel& button, Handler callback,
                                HeadlessV2Cubit* driver = nullptr,
                                const FormFieldModel* fieldData = nullptr);

  // A popup button labelled with the button's text ("" when none) running onTapForAction
  // without driver and field.
  static PopupAction toButtonWidget(const ButtonModel& button, Handler callback);
};

// A localised text for display: the text getLocaleName gives, "" when none or unreadable.
QString displayText(const std::optional<Name>& name);

}  // namespace rododez::idp
