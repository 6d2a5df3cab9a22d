#include "app/application.h"

#include "app/account_wiring.h"
#include "app/dashboard_wiring.h"
#include "app/idp_wiring.h"
#include "app/onboarding_wiring.h"
#include "app/transactions_wiring.h"
#include "app/update_wiring.h"

#include "l10n/locale_services.h"
#include "platform/unhandled_error.h"
#include "shell/core/services/app_font.h"
#include "shell/core/widgets/desktop/app_size_wrapper.h"
#include "shell/core/config/cx_config.h"
#include "shell/core/config/feature_config.h"

namespace rododez::app {

shell::LocatorHooks moduleHooks() {
  // Each module built on the shell adds its use cases (and pages) to the hooks in turn.
  shell::LocatorHooks hooks;
  hooks.registerUseCases = [](shell::ServiceRegistry&, const QString&) {};
  hooks.pinLoginRegistered = [](shell::ServiceRegistry&) { return false; };
  addAccountModule(hooks);
  addIdpModule(hooks);
  addOnboardingModule(hooks);
  return hooks;
}

bool startErrorReporting(shell::ErrorReporter& reporter) {
  const auto& sentry = shell::FeatureConfig::instance().sentryConfig;
  if (!sentry || !sentry->enableSentry) return false;
  reporter.start(sentry->sentryDnsUrl, 1.0, QString());
  platform::setUnhandledErrorHandler([&reporter](std::string_view text) {
    reporter.captureError(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  });
  return true;
}

QCoro::Task<std::unique_ptr<shell::MyWidget>> startApplication(shell::ServiceRegistry& registry,
                                                                shell::LocatorOptions options,
                                                                const platform::Clock* clock) {
  const shell::LocatorHooks hooks = options.hooks;
  co_await shell::setUpLocator(registry, std::move(options));
  shell::MyWidget::Options root;
  root.router = registry.get<shell::AppRouter>();
  root.appInitBloc = registry.get<shell::AppInitBloc>();
  root.backend = shell::CxConfig::instance().vyrServerBackend;
  root.pinLoginRegistered = [&registry, hooks] {
    return hooks.pinLoginRegistered && hooks.pinLoginRegistered(registry);
  };
  root.api = registry.get<bridge::CorvexApi>().get();
  root.repo = registry.get<bridge::SdkHandlerRepo>();
  root.localeServices = registry.get<l10n::LocaleServices>();
  root.clock = clock;
  root.timeOutClock = clock;
  wireTransactions(root, registry, clock);
  shell::AppFont::install();
  auto widget = std::make_unique<shell::MyWidget>(std::move(root));
  wireDashboard(*widget, registry, clock);
  provideUpdateBloc(*widget, registry);
  // Sets the window up (size from the screen, centred, title, shown) and keeps it so.
  new shell::AppSizeWrapper(*widget, shell::MyWidget::windowTitle());
  co_return widget;
}

}  // namespace rododez::app
