#include "app/application.h"

#include "app/account_wiring.h"
#include "app/dashboard_wiring.h"
#include "app/idp_wiring.h"
#include "app/onboarding_wiring.h"
#include "app/transactions_wiring.h"
#include "app/update_wiring.h"

#include "config/cx_config.h"
#include "config/feature_config.h"
#include "kit/scale/size_scale_service.h"
#include "l10n/locale_services.h"
#include "platform/desktop_text_scale.h"
#include "platform/unhandled_error.h"
#include "shell/core/diagnostics/startup_marks.h"
#include "shell/core/services/app_font.h"
#include "shell/core/services/configs_service.h"
#include "shell/core/widgets/desktop/app_size_wrapper.h"
#include "shell/core/widgets/first_paint.h"

#include <QEvent>
#include <QTimer>
#include <utility>

#include <chrono>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace rododez::app {

shell::LocatorHooks moduleHooks() {
  // Each module built on the shell adds its use cases (and pages) to the hooks in turn.
  shell::LocatorHooks hooks;
  hooks.registerUseCases = [](framework::ServiceRegistry&, const QString&) {};
  hooks.pinLoginRegistered = [](framework::ServiceRegistry&) { return false; };
  addAccountModule(hooks);
  addIdpModule(hooks);
  addOnboardingModule(hooks);
  return hooks;
}

bool startErrorReporting(shell::ErrorReporter& reporter) {
  const auto& sentry = config::FeatureConfig::instance().sentryConfig;
  if (!sentry || !sentry->enableSentry) return false;
  reporter.start(sentry->sentryDnsUrl, 1.0, QString());
  platform::setUnhandledErrorHandler([&reporter](std::string_view text) {
    reporter.captureError(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  });
  return true;
}

namespace {

// How long start-up waits for the splash screen's first frame before it goes on without it.
constexpr std::chrono::milliseconds kSplashPaintLimit{250};

// Once the first screen after the splash screen is on the display, the heap gives back what it no
// longer holds: start-up (the archive, the configuration, the engine's start, the pages built so
// far) leaves free blocks behind that the C library otherwise keeps for the rest of the run.
class HeapTrimAfterFirstScreen : public QObject {
 public:
  explicit HeapTrimAfterFirstScreen(shell::MyWidget& root) : QObject(&root), root_(root) {
    connect(&root.navigator(), &framework::Navigator::stackChanged, this,
            [this] { onStackChanged(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      // After the frame is flushed, not inside its painting.
      QTimer::singleShot(0, this, [this] {
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        deleteLater();
      });
    }
    return false;
  }

 private:
  void onStackChanged() {
    QWidget* page = root_.navigator().currentWidget();
    if (watching_ || page == nullptr ||
        root_.navigator().currentName() == QLatin1String("SplashRoute")) {
      return;
    }
    watching_ = true;
    page->installEventFilter(this);
  }

  shell::MyWidget& root_;
  bool watching_ = false;
};

// What a program leaves in the process when it ends: its services, then the configuration they
// read.
void forgetProgram(framework::ServiceRegistry& registry) {
  registry.clear();
  shell::ConfigsService::release();
}

// Set when a started program's window goes. Its services stay until the next start in the same
// process forgets them: destroying them with the window would fail the engine's pending waits
// and resume callers (a login in flight) that report to the window's own state machines, which
// are gone by then.
bool previousProgramEnded = false;

}  // namespace

QCoro::Task<std::unique_ptr<shell::MyWidget>> startApplication(framework::ServiceRegistry& registry,
                                                               shell::LocatorOptions options,
                                                               const platform::Clock* clock) {
  // What the program registers is its own: it goes at the next start after the window went, or at
  // once when the start fails, so that a later start in the same process begins on an empty
  // registry.
  struct ForgetUnlessStarted {
    framework::ServiceRegistry& registry;
    bool started = false;
    ~ForgetUnlessStarted() {
      if (!started) forgetProgram(registry);
    }
  } registrations{registry};
  if (std::exchange(previousProgramEnded, false)) forgetProgram(registry);
  // First what the splash screen needs (the archive and the configuration), then the window with
  // the splash screen, painted; the engine and the rest of the services only afterwards.
  const shell::LocatorHooks hooks = options.hooks;
  shell::openAssetsAndConfiguration(registry, options);
  shell::markStartup("configuration-read");
  shell::MyWidget::Options root;
  root.router = registry.get<shell::AppRouter>();
  root.backend = config::CxConfig::instance().vyrServerBackend;
  root.pinLoginRegistered = [&registry, hooks] {
    return hooks.pinLoginRegistered && hooks.pinLoginRegistered(registry);
  };
  root.localeServices = registry.get<l10n::LocaleServices>();
  root.clock = clock;
  root.timeOutClock = clock;
  shell::AppFont::install(config::FeatureConfig::instance().fontConfig);
  auto widget = std::make_unique<shell::MyWidget>(std::move(root));
  // Sets the window up (size from the screen, centred, title, shown) and keeps it so.
  new shell::AppSizeWrapper(*widget, &shell::MyWidget::windowTitle);
  if (QWidget* splash = widget->navigator().currentWidget()) {
    auto painting = shell::firstPaint(*splash, kSplashPaintLimit);
    co_await painting;
  }
  // The desktop's text size, which input fields and footers follow; the splash screen has
  // neither, so the session bus is asked only once it is painted.
  kit::SizeScaleService::followTextScale(new platform::DesktopTextScale(widget.get()));

  auto registering = shell::registerEngineAndServices(registry, std::move(options));
  co_await registering;
  shell::markStartup("engine-ready");
  shell::MyWidget::EngineSide engine;
  engine.appInitBloc = registry.get<shell::AppInitBloc>();
  engine.api = registry.get<bridge::CorvexApi>().get();
  engine.repo = registry.get<bridge::SdkHandlerRepo>();
  shell::MyWidget::Options transactions;
  wireTransactions(transactions, registry, clock);
  engine.transactionLayer = std::move(transactions.transactionLayer);
  widget->attachEngine(std::move(engine));
  wireDashboard(registry);
  provideUpdateBloc(*widget, registry);
  new HeapTrimAfterFirstScreen(*widget);
  QObject::connect(widget.get(), &QObject::destroyed, [] { previousProgramEnded = true; });
  registrations.started = true;
  co_return widget;
}

}  // namespace rododez::app
