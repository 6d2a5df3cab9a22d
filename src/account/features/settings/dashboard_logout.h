#pragma once

#include <QObject>

#include <functional>

namespace rododez::account {

// How the settings screen hands the logout to the dashboard's state machine it was opened with
// (a registry singleton of the "vokas" back end). The dashboard's module sets `logout` to send
// its `LogoutEvent` to that state machine; while unset, the logout button does nothing.
class DashboardLogoutHandOver {
 public:
  std::function<void(QObject* dashboardBloc)> logout;
};

}  // namespace rododez::account
