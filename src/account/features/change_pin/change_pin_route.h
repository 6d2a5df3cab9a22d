#pragma once

#include "shell/route/routes.h"

namespace rododez::account {

// The PIN change's route, opened from the settings of a logged-in user.
struct ChangePinRoute : framework::PageRouteInfo {
  using Args = void;
  static constexpr char kName[] = "ChangePinRoute";
  ChangePinRoute() : PageRouteInfo{QString::fromLatin1(kName), {}} {}
};

}  // namespace rododez::account
