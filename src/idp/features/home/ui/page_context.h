#pragma once

#include "bridge/domain/corvex_repo.h"
#include "framework/bloc/watched_ptr.h"
#include "idp/app_update/app_update_service.h"
#include "idp/authentication_domain/use_cases.h"
#include "idp/headless_v2/models/headless_v2_config_model.h"
#include "platform/clock.h"
#include "shell/features/home/state_management/app_init_bloc.h"
#include "shell/features/time_out/time_out_bloc.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace rododez::framework {
class Navigator;
}  // namespace rododez::framework

namespace rododez::idp {

// What the identity-provider pages take from the application: the state machines, the navigator,
// the engine repository and the registry's use cases and configuration. Like every module's page
// context it is a value the wiring builds and each page keeps a copy of; it owns nothing of the
// application. What outlives every page (the idle time-out, the navigator, the clock) is a plain
// pointer; shared handles only for what the pages share in ownership. The root view's start-up
// state machine is watched: a logout or removal that restarts the engine once it is answered may
// outlive the window.
struct PageContext {
  framework::WatchedPtr<shell::AppInitBloc> appInitBloc;
  shell::TimeOutBloc* timeOutBloc = nullptr;
  framework::Navigator* navigator = nullptr;
  std::shared_ptr<bridge::SdkHandlerRepo> repo;
  // Each call reads the flow configuration anew; null when it cannot be read.
  std::function<QCoro::Task<std::shared_ptr<HeadlessV2ConfigModel>>()> flowConfig;
  QString configuredTenantId;  // the identity-provider configuration's tenant
  std::function<std::shared_ptr<Login>()> login;
  std::function<std::shared_ptr<IdpRemoveUser>()> removeUser;
  std::function<std::shared_ptr<IdpLogout>()> logout;
  std::function<std::shared_ptr<AppUpdateService>()> appUpdateService;
  int buildNumber = 0;
  QString helpUrl;
  std::vector<std::uint8_t> byteList;
  const platform::Clock* clock = nullptr;
  std::function<void(int)> exitProcess;  // absent: leaves the event loop
};

}  // namespace rododez::idp
