#pragma once

#include "framework/di/service_registry.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace rododez::shell {

// What the modules built on top of the shell add to start-up, in the order start-up calls it.
struct LocatorHooks {
  // Registers the use cases of the configured back-end variant (after the app-init factory).
  std::function<void(framework::ServiceRegistry&, const QString& backend)> registerUseCases;
  // Whether the PIN login use case is registered (the PIN-based management-server variant).
  std::function<bool(framework::ServiceRegistry&)> pinLoginRegistered;
};

struct LocatorOptions {
  // The encrypted asset archive; the one beside the executable when not given.
  std::optional<QString> archivePath;
  LocatorHooks hooks;
};

// Fills the service registry in start-up order: the asset archive and the app utilities
// (LocaleServices, AppRouter, StorageService), the configuration files, the engine services
// (CorvexApi, SdkHandlerRepo, SdkInitService), the app-init state machine factory, the use
// cases of the back-end variant, the authentication listener, and last the display wake lock.
// Nothing is caught: a failure ends start-up with a StartupError naming what failed.
QCoro::Task<void> setUpLocator(framework::ServiceRegistry& registry, LocatorOptions options);

// The same two halves one at a time, so that the application can paint its splash screen in
// between: the asset archive, the app utilities and the configuration files (all the splash
// screen needs); then everything from the engine services on.
void openAssetsAndConfiguration(framework::ServiceRegistry& registry,
                                const LocatorOptions& options);
QCoro::Task<void> registerEngineAndServices(framework::ServiceRegistry& registry,
                                            LocatorOptions options);

class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace rododez::shell
