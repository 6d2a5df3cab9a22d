#pragma once

#include "account/core/update_hand_over.h"
#include "bridge/domain/corvex_repo.h"
#include "framework/bloc/watched_ptr.h"
#include "framework/di/service_registry.h"
#include "l10n/locale_services.h"
#include "platform/clock.h"
#include "shell/features/home/state_management/app_init_bloc.h"
#include "shell/features/loading_indicator/state_management/loading_indicator_bloc.h"
#include "shell/features/popup/state_management/popup_bloc.h"
#include "shell/features/time_out/time_out_bloc.h"
#include "shell/route/app_router.h"

#include <memory>

namespace rododez::account {

// What the account screens reach of the application around them: the registry, the router, the
// application-wide state machines of the root view, the engine facade and the language of the
// links. Every account page takes it as its first argument, followed only by what is its own (its
// route's record); the pages find their use cases in its registry and nowhere else. Like every
// module's page context it is a value the wiring builds and each page or state machine keeps a
// copy of; it owns nothing of the application. What outlives every page (the root view and all it
// holds, the clock) is a plain pointer; shared handles only for what the pages share in
// ownership. The root view's state machines are watched: a flow that reports to them after a wait
// may outlive the window (the engine answers a login after the window has closed).
struct PageContext {
  framework::ServiceRegistry* registry = nullptr;  // required: the pages find their use cases in it
  shell::AppRouter* router = nullptr;
  framework::WatchedPtr<shell::AppInitBloc> appInitBloc;
  framework::WatchedPtr<shell::LoadingIndicatorBloc> loadingIndicatorBloc;
  framework::WatchedPtr<shell::PopupBloc> popupBloc;
  framework::WatchedPtr<shell::TimeOutBloc> timeOutBloc;
  std::shared_ptr<bridge::SdkHandlerRepo> repo;
  std::shared_ptr<UpdateHandOver> updateHandOver;  // may be absent
  // The current language of the localised links; absent: only links without a language open.
  std::shared_ptr<l10n::LocaleServices> localeServices;
  const platform::Clock* clock = nullptr;  // the buttons' tap lock and delays; absent: system clock
};

}  // namespace rododez::account
