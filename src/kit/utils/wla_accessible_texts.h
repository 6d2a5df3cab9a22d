#pragma once

#include <QString>

namespace rododez::kit {

// Names of the kit's own icon controls, which show a picture and no text. They are read out by
// assistive technology only, in the language of the current message table (English otherwise).
enum class WlaAccessibleText {
  show,   // reveals a masked secret
  hide,   // masks it again
  close,  // closes a sheet or a panel
  back,   // returns to the screen before
};

QString wlaAccessibleText(WlaAccessibleText text);

}  // namespace rododez::kit
