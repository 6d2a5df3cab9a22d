/*
 * Fills the service registry at start-up, then asks for the display to stay awake and starts the
 * memory-pressure watch. The first half opens the asset archive, registers the app utilities and
 * reads the configuration; the second creates the engine and registers the services that use it.
 * The order matters, because later steps fetch earlier registrations and read the configuration
 * singletons. The AppInitBloc factory looks up its dependencies when it runs, not when it is
 * registered.
 */
#include "shell/core/di/set_up_locator.h"

#include "bridge/device_name/device_name_service.h"
#include "bridge/domain/corvex_api.h"
#include "bridge/domain/corvex_repo.h"
#include "bridge/domain/event_listener/auth_event_listener.h"
#include "config/app_version_config.h"
#include "config/cx_config.h"
#include "config/feature_config.h"
#include "l10n/locale_services.h"
#include "platform/memory_pressure.h"
#include "platform/wake_lock.h"
#include "shell/core/services/configs_service.h"
#include "shell/core/services/device_info_services.h"
#include "shell/core/services/storage_service.h"
#include "shell/features/home/services/sdk_init_service.h"
#include "shell/features/home/state_management/app_init_bloc.h"
#include "shell/route/app_router.h"

namespace rododez::shell {
namespace {

void registerAppUtils(framework::ServiceRegistry& registry) {
  // The default language is passed as a function, not a value, because this runs before
  // ConfigsService::init has read the configuration.
  registry.registerSingleton<l10n::LocaleServices>(std::make_shared<l10n::LocaleServices>(
      [] { return config::FeatureConfig::instance().localization.defaultLanguage; }));
  registry.registerSingleton<AppRouter>(std::make_shared<AppRouter>());
  registry.registerSingleton<StorageService>(std::make_shared<StorageService>());
}

QCoro::Task<void> registerAppSdkServices(framework::ServiceRegistry& registry) {
  const config::FeatureConfig& feature = config::FeatureConfig::instance();
  auto creating = bridge::CorvexApi::create(feature.localStorageDir, feature.logsStorageDir);
  auto created = co_await creating;
  // Thrown before the first registration of this function, so a failed engine leaves none of the
  // engine services in the registry.
  if (!created)
    throw StartupError("Cannot start the security engine: " + created.error().describe());
  std::shared_ptr<bridge::CorvexApi> api(std::move(*created));
  registry.registerSingleton<bridge::CorvexApi>(api);
  // The repository is given the engine itself, with no share in its ownership; the registration
  // above keeps the engine alive after this coroutine ends.
  registry.registerSingleton<bridge::SdkHandlerRepo>(std::make_shared<bridge::CorvexRepo>(
      *api, QString::fromLatin1(bridge::CorvexRepo::kLatestUserKey)));

  const config::CxConfig& cx = config::CxConfig::instance();
  // The configuration must list at least one server: the first entry is used here and again in the
  // AppInitBloc factory.
  SdkInitService::Settings settings{
      .serverFolder = feature.servers.front().name,
      .useQirn = cx.useQirn,
      .useTokenBasedLogin = cx.useTokenBasedLogin,
      .useTiloria = cx.useTiloria,
      .vyrServerBackend = cx.vyrServerBackend,
      .version = config::AppVersionConfig::instance(),
  };
  registry.registerSingleton<SdkInitService>(std::make_shared<SdkInitService>(
      registry.get<bridge::SdkHandlerRepo>(), registry.get<StorageService>(), std::move(settings)));
}

void registerHome(framework::ServiceRegistry& registry, const LocatorHooks& hooks) {
  const bool setDeviceName = config::FeatureConfig::instance().setDeviceName.value_or(false);
  if (setDeviceName) {
    registry.registerSingleton<bridge::DeviceNameService>(
        std::make_shared<bridge::DeviceNameService>(*registry.get<bridge::SdkHandlerRepo>(),
                                                    std::make_unique<bridge::Flutnathel>()));
  }
  // The registry is captured by reference and must outlive the factory; the hooks are copied
  // because the options they come from end with registerEngineAndServices. The factory must not
  // run before that coroutine has finished, since AuthEventListener is registered after this call.
  registry.registerFactory<AppInitBloc>([&registry, hooks, setDeviceName] {
    const config::FeatureConfig& feature = config::FeatureConfig::instance();
    const config::Server& server = feature.servers.front();
    AppInitBloc::Dependencies deps;
    if (registry.isRegistered<bridge::DeviceNameService>()) {
      auto service = registry.get<bridge::DeviceNameService>();
      // Both functions hold the service's shared pointer, so it lives as long as either of them
      // does.
      deps.deviceNameService = AppInitBloc::DeviceNames{
          [service] { return service->getDeviceName(); },
          [service](QString name) { return service->setDeviceName(std::move(name)); }};
    }
    if (setDeviceName) {
      // After each login result: the engine's device name gets the product prefix, or a name.
      auto repo = registry.get<bridge::SdkHandlerRepo>();
      // The check's result is dropped: whoever awaits this task learns that the check has ended,
      // not what it returned.
      deps.deviceNameCheck = [repo]() -> QCoro::Task<void> {
        auto checking =
            repo->getDeviceNameFromServer(DeviceInfoServices::getDeviceInfoWithRandomNumbers());
        (void)co_await checking;
      };
    }
    // A plain pointer, like the router's below: it does not keep the engine alive, so the
    // registration has to outlast the state machine.
    deps.corvexApi = registry.get<bridge::CorvexApi>().get();
    deps.repo = registry.get<bridge::SdkHandlerRepo>();
    deps.sdkInitService = registry.get<SdkInitService>();
    // The first tenant counts: a list of "a" and "b" gives "a", an empty list gives a null string.
    deps.tenant = server.tenants.isEmpty() ? QString() : server.tenants.front();
    deps.authEventListener = registry.get<bridge::AuthEventListener>();
    deps.router = registry.get<AppRouter>().get();
    deps.pinLoginRegistered = [&registry, hooks] {
      // A hook that was not set counts as "not registered"; calling the empty function would
      // throw. The registry is asked at each call, so later registrations are seen.
      return hooks.pinLoginRegistered && hooks.pinLoginRegistered(registry);
    };
    return std::make_shared<AppInitBloc>(std::move(deps));
  });
}

}  // namespace

// As this is a coroutine, a StartupError from either half is kept in the task and rethrown where
// it is awaited. The registry is held by reference and must live until the task ends.
QCoro::Task<void> setUpLocator(framework::ServiceRegistry& registry, LocatorOptions options) {
  openAssetsAndConfiguration(registry, options);
  auto registering = registerEngineAndServices(registry, std::move(options));
  co_await registering;
}

// An ordinary function, so its StartupError reaches the caller directly.
void openAssetsAndConfiguration(framework::ServiceRegistry& registry,
                                const LocatorOptions& options) {
  const auto opened = options.archivePath
                          ? StorageService::initializeAssetsBundle(*options.archivePath)
                          : StorageService::initializeAssetsBundle();
  if (!opened) {
    throw StartupError("Cannot open the asset archive: " + opened.error().message.toStdString());
  }
  // Has to come before the configuration is read, which goes through the StorageService registered
  // here.
  registerAppUtils(registry);

  const auto configs = ConfigsService::init(*registry.get<StorageService>());
  if (!configs) {
    throw StartupError("Cannot read the configuration: " + configs.error().message().toStdString());
  }
}

QCoro::Task<void> registerEngineAndServices(framework::ServiceRegistry& registry,
                                            LocatorOptions options) {
  auto registering = registerAppSdkServices(registry);
  co_await registering;
  // Needs the engine services already registered: with device naming switched on, it fetches
  // SdkHandlerRepo at once.
  registerHome(registry, options.hooks);
  if (options.hooks.registerUseCases) {
    options.hooks.registerUseCases(registry, config::CxConfig::instance().vyrServerBackend);
  }
  registry.registerSingleton<bridge::AuthEventListener>(
      std::make_shared<bridge::AuthEventListener>());
  // Reached only when the steps above succeeded, so a failed start-up never asks for the display.
  platform::keepDisplayAwake();
  // Feeds the low-memory producer where the system reports memory pressure.
  (void)platform::watchSystemMemoryPressure();
}

}  // namespace rododez::shell
