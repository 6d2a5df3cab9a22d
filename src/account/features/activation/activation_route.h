#pragma once

#include "shell/route/routes.h"

#include <QList>

#include <utility>

namespace rododez::account {

// The activation screen's route (the shell opens it without a record, as the first screen of an
// application without users).
struct ActivationRouteArgs {
  bool isAddUserFlow = false;
  bool showUpdateNecessaryWarning = false;
  QList<shell::UserDetailsPtr> usersList;
};
struct ActivationRoute : framework::PageRouteInfo {
  using Args = ActivationRouteArgs;
  static constexpr const char* kName = shell::kActivationRouteName;
  ActivationRoute() : PageRouteInfo{QString::fromLatin1(kName), {}} {}
  explicit ActivationRoute(Args a) : PageRouteInfo{QString::fromLatin1(kName), std::move(a)} {}
};

}  // namespace rododez::account
