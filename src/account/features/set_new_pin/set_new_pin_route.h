#pragma once

#include "shell/route/routes.h"

#include <QPointer>
#include <QString>

#include <utility>

namespace rododez::account {

class ActivationBloc;

// The set-new-PIN page's route. The activation screen's state machine is held weakly: its page
// may be gone by the time this page reads it.
struct SetNewPinRouteArgs {
  QPointer<ActivationBloc> activationBloc;
  bool isAddUserFlow = false;
  bool trelluFlow = false;
  QString activationCode;
  QString username;
};
struct SetNewPinRoute : framework::PageRouteInfo {
  using Args = SetNewPinRouteArgs;
  static constexpr char kName[] = "SetNewPinRoute";
  SetNewPinRoute() : PageRouteInfo{QString::fromLatin1(kName), {}} {}
  explicit SetNewPinRoute(Args a) : PageRouteInfo{QString::fromLatin1(kName), std::move(a)} {}
};

}  // namespace rododez::account
