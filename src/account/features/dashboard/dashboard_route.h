#pragma once

#include "bridge/model/sdk_init_response_model.h"
#include "shell/route/routes.h"

#include <QPointer>
#include <QString>

#include <utility>

namespace rododez::account {

class DashboardBloc;

// The dashboard's route: the logged-in user.
struct DashboardRouteArgs {
  bridge::UserIdModel userIdModel;
};
struct DashboardRoute : framework::PageRouteInfo {
  using Args = DashboardRouteArgs;
  static constexpr char kName[] = "DashboardRoute";
  explicit DashboardRoute(Args a) : PageRouteInfo{QString::fromLatin1(kName), std::move(a)} {}
};

// The confirmation that a transaction number was accepted. The dashboard's state machine (for
// the logout) is held weakly: the dashboard page below may be gone.
struct SendTransactionStatusRouteArgs {
  QString statusIconPath;
  QString message;
  QPointer<DashboardBloc> dashboardBloc;
};
struct SendTransactionStatusRoute : framework::PageRouteInfo {
  using Args = SendTransactionStatusRouteArgs;
  static constexpr char kName[] = "SendTransactionStatusRoute";
  explicit SendTransactionStatusRoute(Args a)
      : PageRouteInfo{QString::fromLatin1(kName), std::move(a)} {}
};

}  // namespace rododez::account
