#pragma once

#include "account/features/update/state_management/show_update_pop_event.h"
#include "bridge/domain/corvex_repo.h"
#include "platform/clock.h"
#include "shell/core/di/service_registry.h"
#include "shell/features/home/state_management/app_init_bloc.h"
#include "shell/features/loading_indicator/state_management/loading_indicator_bloc.h"
#include "shell/features/popup/state_management/popup_bloc.h"
#include "shell/route/app_router.h"

#include <memory>

namespace rododez::account {

// What the account screens reach of the application around them: the registry, the router, the
// application-wide state machines of the root view and the engine facade. The root view outlives
// every page, so the pointers stay valid for a page's whole life.
struct AccountContext {
  shell::ServiceRegistry* registry = nullptr;
  shell::AppRouter* router = nullptr;
  shell::AppInitBloc* appInitBloc = nullptr;
  shell::LoadingIndicatorBloc* loadingIndicatorBloc = nullptr;
  shell::PopupBloc* popupBloc = nullptr;
  std::shared_ptr<bridge::SdkHandlerRepo> repo;
  std::shared_ptr<UpdateHandOver> updateHandOver;  // may be absent
  const platform::Clock* clock = nullptr;          // the buttons' tap lock; absent: system clock
};

}  // namespace rododez::account
