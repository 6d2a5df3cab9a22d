/*
 * Fills the registry for one back end and gives the home route its page. Configuration and use
 * cases are registered as recipes that run on lookup, and the use cases share one repository built
 * on the engine's. The home page receives functions instead of finished use cases, so each call
 * goes back to the registry. Registration runs in the start-up hook, the page builder only when
 * the home route is opened.
 */
#include "app/idp_wiring.h"

#include "bridge/model/http_models.h"
#include "config/feature_config.h"
#include "config/idp_config_model.h"
#include "idp/app_update/app_update_service.h"
#include "idp/authentication_data/auth_repo_impl.h"
#include "idp/authentication_domain/use_cases.h"
#include "idp/features/home/ui/idp_pages.h"
#include "idp/headless_v2/models/headless_v2_config_model.h"
#include "shell/core/services/configs_service.h"
#include "shell/core/services/storage_service.h"
#include "shell/features/root/my_widget.h"
#include "shell/features/settings_sheet/build_settings.h"

#include <QDebug>

#include <utility>

namespace rododez::app {

namespace {

QCoro::Task<std::shared_ptr<idp::HeadlessV2ConfigModel>> readFlowConfig(
    std::shared_ptr<shell::StorageService> storage) {
  // The first configured server names the asset folder, so the server list must not be empty: a
  // server "a" leads to "a/" followed by the file name.
  const QString server = config::FeatureConfig::instance().servers.front().name;
  const auto text = storage->readAssetAsString(
      server + QLatin1Char('/') + QLatin1String(idp::HeadlessV2ConfigModel::kFileName));
  // The exception travels through the task to whoever awaits it; the home page's flowConfig
  // catches it there.
  if (!text)
    throw std::runtime_error("Cannot read " + std::string(idp::HeadlessV2ConfigModel::kFileName));
  co_return std::make_shared<idp::HeadlessV2ConfigModel>(
      idp::HeadlessV2ConfigModel::fromJson(*text));
}

void registerIdp(framework::ServiceRegistry& registry) {
  auto storage = registry.get<shell::StorageService>();
  // A registration made earlier is kept, as with the flow configuration below.
  if (!registry.isRegistered<config::IdpConfigModel>()) {
    registry.registerSingletonAsync<config::IdpConfigModel>(
        [storage]() -> QCoro::Task<std::shared_ptr<config::IdpConfigModel>> {
          const QString server = config::FeatureConfig::instance().servers.front().name;
          auto config = shell::ConfigsService::readIdpConfig(*storage, server);
          // Turns the returned error into an exception, the form in which a task reports failure
          // to its awaiter.
          if (!config) throw std::runtime_error(config.error().message().toStdString());
          co_return std::make_shared<config::IdpConfigModel>(std::move(*config));
        });
  }
  // Every lookup reads the flow configuration anew. (A registration made before this one, a test's
  // identity server, is kept.)
  if (!registry.isRegistered<idp::HeadlessV2ConfigModel>()) {
    registry.registerFactoryAsync<idp::HeadlessV2ConfigModel>(
        [storage] { return readFlowConfig(storage); });
  }
  auto repo = registry.get<bridge::SdkHandlerRepo>();
  // Created at the first lookup and then shared, while the factories below make a new use case per
  // lookup around that same repository.
  registry.registerLazySingleton<idp::IdpAuthRepository>(
      [repo] { return std::make_shared<idp::AuthRepoImpl>(repo); });
  registry.registerFactory<idp::Login>(
      [&registry] { return std::make_shared<idp::Login>(registry.get<idp::IdpAuthRepository>()); });
  registry.registerFactory<idp::IdpLogout>([&registry] {
    return std::make_shared<idp::IdpLogout>(registry.get<idp::IdpAuthRepository>());
  });
  registry.registerFactory<idp::VyrClientData>([&registry] {
    return std::make_shared<idp::VyrClientData>(registry.get<idp::IdpAuthRepository>());
  });
  registry.registerFactory<idp::IdpRemoveUser>([&registry] {
    return std::make_shared<idp::IdpRemoveUser>(registry.get<idp::IdpAuthRepository>());
  });
  if (!registry.isRegistered<idp::AppUpdateService>()) {
    registry.registerFactory<idp::AppUpdateService>([] {
      return std::make_shared<idp::AppUpdateService>(idp::AppUpdateService::defaultBaseUrl());
    });
  }

  // The router is looked up inside the builder, not captured, since a shared pointer stored in the
  // router's own builder would keep it alive forever.
  registry.get<shell::AppRouter>()->setPage<shell::HomeRoute>([&registry]() -> QWidget* {
    auto router = registry.get<shell::AppRouter>();
    shell::MyWidget* root = nullptr;
    // Climbs from the navigator to the topmost parent without stopping at a match, so the
    // outermost MyWidget wins. It is also found when it sits inside another window. Without a
    // navigator or a match, root stays null and the fields taken from it are left unset or null.
    for (QWidget* widget = router->navigator(); widget != nullptr;
         widget = widget->parentWidget()) {
      if (auto* found = qobject_cast<shell::MyWidget*>(widget)) root = found;
    }
    idp::PageContext deps;
    // The root view's own state machine (the registry makes a new one at every lookup); the
    // pointer does not own it.
    if (root != nullptr) deps.appInitBloc = &root->appInitBloc();
    deps.timeOutBloc = root != nullptr ? &root->timeOutBloc() : nullptr;
    // The forms' count-downs run on the clock the root view's pages run on.
    deps.clock = root != nullptr ? root->clock() : nullptr;
    deps.navigator = router->navigator();
    deps.repo = registry.get<bridge::SdkHandlerRepo>();
    // A failed read is logged and becomes a null pointer, so the caller has to test the result
    // instead of catching. Since the registration is a factory, calling again after a failure
    // makes a fresh attempt.
    deps.flowConfig = [&registry]() -> QCoro::Task<std::shared_ptr<idp::HeadlessV2ConfigModel>> {
      try {
        auto task = registry.getAsync<idp::HeadlessV2ConfigModel>();
        auto config = co_await task;
        co_return config;
      } catch (const std::exception& error) {
        qWarning() << "identity-provider flow configuration:" << error.what();
        co_return std::shared_ptr<idp::HeadlessV2ConfigModel>();
      }
    };
    // A configuration that cannot be had does not stop the page: the tenant id keeps its default
    // and the home page still opens.
    try {
      deps.configuredTenantId = registry.get<config::IdpConfigModel>()->tenantId;
    } catch (const std::exception& error) {
      qWarning() << "identity-provider configuration:" << error.what();
    }
    deps.login = [&registry] { return registry.get<idp::Login>(); };
    deps.removeUser = [&registry] { return registry.get<idp::IdpRemoveUser>(); };
    deps.logout = [&registry] { return registry.get<idp::IdpLogout>(); };
    deps.appUpdateService = [&registry] { return registry.get<idp::AppUpdateService>(); };
    // toInt() gives 0 for text that is not a whole number: "57" becomes 57, "1.2" becomes 0.
    deps.buildNumber = shell::packageBuildNumber().toInt();
    deps.helpUrl = shell::defaultHelpUrl();
    deps.byteList = bridge::httpRequestConstantBytes();
    return new idp::HomePage(std::move(deps));
  });
}

}  // namespace

void addIdpModule(shell::LocatorHooks& hooks) {
  // Takes over the earlier hook before replacing it, so the modules added before this one still
  // register first.
  hooks.registerUseCases = [previous = std::move(hooks.registerUseCases)](
                               framework::ServiceRegistry& registry, const QString& backend) {
    if (previous) previous(registry, backend);
    // The earlier hook has already run by now, so another back end skips only this module. The
    // comparison is case-sensitive.
    if (backend != QLatin1String("zephon")) return;
    registerIdp(registry);
  };
}

}  // namespace rododez::app
