#include "app/update_wiring.h"

#include "account/features/update/state_management/update_bloc.h"
#include "bridge/domain/corvex_api.h"
#include "platform/unhandled_error.h"
#include "shell/features/home/services/sdk_init_service.h"

#include <QPointer>

namespace rododez::app {

namespace {
// Restarts the engine without routing; nobody waits for it and a failure changes nothing.
QCoro::Task<void> restartEngine(std::shared_ptr<shell::SdkInitService> service) {
  try {
    auto restart = service->restartSdk();
    co_await restart;
  } catch (const std::exception& error) {
    platform::reportUnhandledError(error.what());
  }
}
}  // namespace

void provideUpdateBloc(shell::MyWidget& root, shell::ServiceRegistry& registry) {
  QPointer<shell::MyWidget> view(&root);
  std::shared_ptr<bridge::CorvexApi> api = registry.get<bridge::CorvexApi>();
  std::shared_ptr<bridge::SdkHandlerRepo> repo = registry.get<bridge::SdkHandlerRepo>();
  std::shared_ptr<shell::SdkInitService> sdkInit = registry.get<shell::SdkInitService>();
  std::shared_ptr<shell::AppRouter> router = registry.get<shell::AppRouter>();
  root.providers().provide<account::UpdateBloc>([view, api, repo, sdkInit, router] {
    account::UpdateBloc::Dependencies deps;
    deps.loadingIndicatorBloc = &view->loadingIndicatorBloc();
    deps.popupBloc = &view->popupBloc();
    deps.timeOutBloc = &view->timeOutBloc();
    deps.router = router.get();
    deps.api = api.get();
    deps.repo = repo;
    deps.restartAppSdk = [view] {
      if (view) view->appInitBloc().add(shell::RestartAppSdk{});
    };
    deps.restartSdk = [sdkInit] {
      if (sdkInit) (void)restartEngine(sdkInit);
    };
    return std::make_shared<account::UpdateBloc>(std::move(deps));
  });
}

}  // namespace rododez::app
