#include "app/update_wiring.h"

#include <QPointer>

#include "account/features/set_new_pin/ui/activation_success_page.h"
#include "account/features/update/state_management/update_bloc.h"
#include "account/features/update/ui/update_necessary_warning_widget.h"
#include "bridge/domain/corvex_api.h"
#include "platform/unhandled_error.h"
#include "shell/features/home/services/sdk_init_service.h"

namespace rododez::app {

namespace {

// Restarts the engine without routing; nobody waits for it. A failed restart is shown like any
// other (Retry, Close), since the screen left behind has no engine to talk to.
QCoro::Task<void> restartEngine(std::shared_ptr<shell::SdkInitService> service,
                                QPointer<shell::MyWidget> view) {
  QString failure;
  try {
    auto restart = service->restartSdk();
    const auto response = co_await restart;
    if (response) co_return;
    failure = service->lastFailure();
    if (failure.isEmpty()) failure = QStringLiteral("The engine gave no result");
  } catch (const std::exception& error) {
    platform::reportUnhandledError(error.what());
    failure = QString::fromUtf8(error.what());
  }
  if (view) view->showRestartFailure(failure);
}

// The pages whose state machines look the update state machine up when they are made.
const char* const kUpdateSenders[] = {"LoginRoute", "SetNewPinRoute"};

}  // namespace

void provideUpdateBloc(shell::MyWidget& root, framework::ServiceRegistry& registry) {
  QPointer<shell::MyWidget> view(&root);
  std::shared_ptr<bridge::CorvexApi> api = registry.get<bridge::CorvexApi>();
  std::shared_ptr<bridge::SdkHandlerRepo> repo = registry.get<bridge::SdkHandlerRepo>();
  std::shared_ptr<shell::SdkInitService> sdkInit = registry.get<shell::SdkInitService>();
  std::shared_ptr<shell::AppRouter> router = registry.get<shell::AppRouter>();
  // The installer's temporary folder, download settings, launcher, exit and exit clock, when the
  // registry holds other ones than the system's (a whole-program test does).
  std::shared_ptr<account::UpdateBloc::Installer> installer =
      registry.isRegistered<account::UpdateBloc::Installer>()
          ? registry.get<account::UpdateBloc::Installer>()
          : nullptr;
  root.providers().provide<account::UpdateBloc>([view, api, repo, sdkInit, router, installer] {
    account::UpdateBloc::Dependencies deps;
    deps.loadingIndicatorBloc = &view->loadingIndicatorBloc();
    deps.popupBloc = &view->popupBloc();
    deps.timeOutBloc = &view->timeOutBloc();
    deps.router = router;
    deps.api = api;
    deps.repo = repo;
    deps.restartAppSdk = [view] {
      if (view) view->appInitBloc().add(shell::RestartAppSdk{});
    };
    deps.restartSdk = [sdkInit, view] {
      if (sdkInit) (void)restartEngine(sdkInit, view);
    };
    deps.showActivationSuccess = [view](std::function<void()> onDone) {
      if (view) account::ActivationSuccessRoute::show(view->navigator(), std::move(onDone));
    };
    if (installer) deps.installer = *installer;
    return std::make_shared<account::UpdateBloc>(std::move(deps));
  });

  // The account screens' hand-over point: the login and set-PIN screens' update statuses go to the
  // one state machine, and the login and activation screens' update-necessary warning is the
  // banner.
  if (registry.isRegistered<account::UpdateHandOver>()) {
    std::shared_ptr<account::UpdateHandOver> handOver = registry.get<account::UpdateHandOver>();
    handOver->showUpdatePop = [view](account::ShowUpdatePopEvent event) {
      std::shared_ptr<account::UpdateBloc> update =
          view ? view->providers().read<account::UpdateBloc>() : nullptr;
      if (update) {
        update->add(std::move(event));
      } else if (event.onClose) {
        // Nothing can prompt: the prompt counts as closed.
        event.onClose(event.updateNecessary);
      }
    };
    handOver->updateNecessaryWarning = [] { return new account::UpdateNecessaryWarningWidget; };
  }

  for (const char* name : kUpdateSenders) {
    const QString routeName = QString::fromLatin1(name);
    const shell::AppRouter::RouteDefinition* definition = router->definition(routeName);
    if (definition == nullptr) continue;
    router->setPageBuilder(
        routeName, [view, build = definition->builder](const framework::PageRouteInfo& route) {
          QWidget* page = build ? build(route) : framework::placeholderPage(route.routeName);
          if (view) (void)view->providers().read<account::UpdateBloc>();
          return page;
        });
  }
}

}  // namespace rododez::app
