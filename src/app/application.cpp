#include "app/application.h"

#include "shell/core/config/cx_config.h"

namespace rododez::app {

shell::LocatorHooks moduleHooks() {
  // The account, identity-provider and onboarding modules add their use cases here as they are
  // built; none is registered yet, so no PIN login use case exists either.
  shell::LocatorHooks hooks;
  hooks.registerUseCases = [](shell::ServiceRegistry&, const QString&) {};
  hooks.pinLoginRegistered = [](shell::ServiceRegistry&) { return false; };
  return hooks;
}

QCoro::Task<std::unique_ptr<shell::MyWidget>> startApplication(shell::ServiceRegistry& registry,
                                                                shell::LocatorOptions options) {
  const shell::LocatorHooks hooks = options.hooks;
  co_await shell::setUpLocator(registry, std::move(options));
  shell::MyWidget::Options root;
  root.router = registry.get<shell::AppRouter>();
  root.appInitBloc = registry.get<shell::AppInitBloc>();
  root.backend = shell::CxConfig::instance().vyrServerBackend;
  root.pinLoginRegistered = [&registry, hooks] {
    return hooks.pinLoginRegistered && hooks.pinLoginRegistered(registry);
  };
  auto widget = std::make_unique<shell::MyWidget>(std::move(root));
  widget->setFixedSize(kReferenceWidth, kReferenceHeight);
  co_return widget;
}

}  // namespace rododez::app
