// The program started in-process, offscreen, on the sample archive beside the executable and the
// stand-in engine with fresh storage: it reaches the activation path, and once a user is
// enrolled, the login screen with that user.

#include "account/authentication/use_cases.h"
#include "app/application.h"
#include "bridge/device_name/device_name_service.h"
#include "bridge/domain/corvex_repo.h"
#include "fakes/engine_settle.h"
#include "fakes/event_loop.h"
#include "fakes/program_start.h"
#include "fakes/route_table.h"
#include "fakes/standin_client.h"
#include "l10n/locale_services.h"
#include "platform/clock.h"
#include "platform/wake_lock.h"
#include "shell/core/services/app_size_service.h"
#include "shell/features/network_connectivity/network_connectivity_handler.h"
#include "shell/features/popup/ui/popup_views.h"
#include "shell/features/splash/ui/splash_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace rododez::app {
namespace {

using rododez::testing::await;
using rododez::testing::runUntil;

using rododez::testing::saveScreenshot;

// Notes, when a splash page is first painted, whether the engine existed yet.
class SplashPaintWatch : public QObject {
 public:
  explicit SplashPaintWatch(framework::ServiceRegistry& registry) : registry_(registry) {}
  std::optional<bool> engineAtFirstPaint;
  std::optional<bool> initStateMachineAtFirstPaint;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !engineAtFirstPaint &&
        dynamic_cast<shell::SplashPage*>(watched) != nullptr) {
      engineAtFirstPaint = registry_.isRegistered<bridge::CorvexApi>();
      initStateMachineAtFirstPaint = registry_.isRegistered<shell::AppInitBloc>();
    }
    return false;
  }

 private:
  framework::ServiceRegistry& registry_;
};

// Neither a program that ended nor a start that failed leaves anything in the process (services,
// configuration) that stops the next start.
TEST(Startup, TheProgramStartsAgainInTheSameProcess) {
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  platform::ManualClock clock;
  std::unique_ptr<shell::MyWidget> first(rododez::testing::startProgram(data, &clock));
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(rododez::testing::openProgram(*first, clock, QStringLiteral("WelcomeRoute")));
  first.reset();
  rododez::testing::settleProgram();

  // No archive where this start looks for it.
  shell::LocatorOptions broken;
  broken.hooks = moduleHooks();
  broken.archivePath = data.filePath(QStringLiteral("no-archive-here"));
  std::optional<QString> failure;
  auto failing = [&]() -> QCoro::Task<void> {
    try {
      auto starting =
          startApplication(framework::ServiceRegistry::instance(), std::move(broken), &clock);
      std::unique_ptr<shell::MyWidget> window = co_await starting;
      failure = QString();
    } catch (const std::exception& error) {
      failure = QString::fromUtf8(error.what());
    }
  };
  auto running = failing();
  ASSERT_TRUE(runUntil([&] { return failure.has_value(); }));
  EXPECT_FALSE(failure->isEmpty());

  std::unique_ptr<shell::MyWidget> again(rododez::testing::startProgram(data, &clock));
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(rododez::testing::openProgram(*again, clock, QStringLiteral("WelcomeRoute")));
  again.reset();
  rododez::testing::settleProgram();
}

// The whole program's route table, as the shell and the modules above it register their routes:
// the shell's own, then the account's, then the onboarding route.
TEST(Startup, TheRouteTableHasEveryRouteWithItsTransitionAndArguments) {
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  platform::ManualClock clock;
  std::unique_ptr<shell::MyWidget> root(rododez::testing::startProgram(data, &clock));
  ASSERT_NE(root, nullptr);
  using framework::Transition;
  const rododez::testing::RouteRow rows[] = {
      {"SplashRoute", Transition::Standard, false},
      {"HomeRoute", Transition::Standard, false},
      {"WelcomeRoute", Transition::Standard, false},
      {"ActivationRoute", Transition::Standard, false},
      {"LoginRoute", Transition::None, true},
      {"SetNewPinRoute", Transition::Standard, false},
      {"DashboardRoute", Transition::None, true},
      {"ChangePinRoute", Transition::SlideFromRight, false},
      {"SettingsRoute", Transition::SlideFromBottom, false},
      {"MenuRoute", Transition::SlideFromBottom, false},
      {"FactoryResetRoute", Transition::SlideFromBottom, true},
      {"SendTransactionStatusRoute", Transition::SlideFromBottom, true},
      {"EditUserRoute", Transition::Standard, true},
      {"TrelluRoute", Transition::Standard, true},
  };
  const auto router = framework::ServiceRegistry::instance().get<shell::AppRouter>();
  rododez::testing::expectRouteTable(*router, rows);
  root.reset();
  rododez::testing::settleProgram();
}

TEST(Startup, FreshStorageLeadsToWelcomeAndAnEnrolledUserToTheLogin) {
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());

  shell::LocatorOptions options;
  options.hooks = moduleHooks();
  QString useCaseBackend;
  options.hooks.registerUseCases = [&, modules = options.hooks.registerUseCases](
                                       framework::ServiceRegistry& r, const QString& backend) {
    useCaseBackend = backend;
    modules(r, backend);
  };
  auto& registry = framework::ServiceRegistry::instance();
  shell::AppSizeService::forceWindowSizeForTesting(QSize(432, 750));
  platform::ManualClock clock;
  SplashPaintWatch paints(registry);
  qApp->installEventFilter(&paints);
  auto root = await(startApplication(registry, std::move(options), &clock));
  qApp->removeEventFilter(&paints);
  ASSERT_NE(root, nullptr);
  root->show();
  // The splash screen is on the display before the engine and the services that need it exist;
  // start-up completes them afterwards.
  ASSERT_TRUE(paints.engineAtFirstPaint.has_value());
  EXPECT_FALSE(*paints.engineAtFirstPaint);
  EXPECT_FALSE(*paints.initStateMachineAtFirstPaint);
  EXPECT_TRUE(root->hasEngine());
  EXPECT_EQ(root->navigator().routeNames(), QStringList{"SplashRoute"});
  saveScreenshot(*root, "app_splash");
  EXPECT_TRUE(registry.isRegistered<l10n::LocaleServices>());
  EXPECT_TRUE(registry.isRegistered<shell::AppRouter>());
  EXPECT_TRUE(registry.isRegistered<shell::StorageService>());
  EXPECT_TRUE(registry.isRegistered<bridge::CorvexApi>());
  EXPECT_TRUE(registry.isRegistered<bridge::SdkHandlerRepo>());
  EXPECT_TRUE(registry.isRegistered<shell::SdkInitService>());
  EXPECT_TRUE(registry.isRegistered<shell::AppInitBloc>());
  EXPECT_TRUE(registry.isRegistered<bridge::AuthEventListener>());
  EXPECT_TRUE(registry.isRegistered<bridge::DeviceNameService>());  // the samples set device names
  EXPECT_EQ(useCaseBackend, QStringLiteral("vokas"));
  // The account module's layer, PIN based in this sample.
  EXPECT_TRUE(registry.isRegistered<account::AuthRepository>());
  EXPECT_TRUE(registry.isRegistered<account::Logout>());
  EXPECT_TRUE(registry.isRegistered<account::RemoveUser>());
  EXPECT_TRUE(registry.isRegistered<account::ChangePin>());
  EXPECT_TRUE(registry.isRegistered<account::ActivateWithActivationCode>());
  EXPECT_TRUE(registry.isRegistered<account::AddUserAndActivateWithActivationCode>());
  EXPECT_TRUE(registry.isRegistered<account::LoginWithPin>());
  EXPECT_TRUE(registry.isRegistered<account::ActivateWithPinFlowCode>());
  EXPECT_TRUE(registry.isRegistered<account::ActivateMultiUserWithPinFlowCode>());
  EXPECT_FALSE(registry.isRegistered<account::LoginWithToken>());
  EXPECT_FALSE(registry.isRegistered<account::ActivateWithToken>());
  EXPECT_TRUE(platform::displayKeptAwake());
  // The sample configuration does not enable crash reporting.
  shell::StderrErrorReporter reporter;
  EXPECT_FALSE(startErrorReporting(reporter));
  EXPECT_FALSE(reporter.started());
  EXPECT_EQ(root->size(), QSize(432, 750));
  EXPECT_EQ(root->windowTitle(), QStringLiteral("Skelmar Bank Rododez "));

  // One second after the splash page, the engine starts: nobody is enrolled yet.
  clock.advance(std::chrono::milliseconds(999));
  QCoreApplication::processEvents();
  EXPECT_TRUE(std::holds_alternative<shell::AppSdkNotInitialized>(root->appInitBloc().state()));
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(runUntil([&] { return root->navigator().currentName() == "WelcomeRoute"; }));
  EXPECT_TRUE(std::holds_alternative<shell::ActivationRequired>(root->appInitBloc().state()));
  saveScreenshot(*root, "app_welcome");

  rododez::testing::standinControl({{"command", "setActivationCode"}, {"code", "ACT-123"}});
  auto repo = registry.get<bridge::SdkHandlerRepo>();
  const auto activated =
      await(repo->activateWithPinFlow("ACT-123", true, "135790", "skelmar", "alice"));
  ASSERT_TRUE(activated.has_value()) << activated.errorText().toStdString();

  root->appInitBloc().add(shell::RestartAppSdk{});
  // The engine's own login prompt may show the login screen before the restart's answer does.
  ASSERT_TRUE(runUntil([&] {
    return root->navigator().currentName() == "LoginRoute" &&
           std::holds_alternative<shell::LoginRequired>(root->appInitBloc().state());
  }));
  const auto* login = std::get_if<shell::LoginRequired>(&root->appInitBloc().state());
  ASSERT_NE(login, nullptr);
  ASSERT_EQ(login->users.size(), 1);
  EXPECT_EQ(login->users.front()->userId, QStringLiteral("alice"));
  EXPECT_EQ(root->navigator().routeNames(), QStringList{"LoginRoute"});

  // The connection drops on the login screen: the no-network popup, whose OK cancels and
  // restarts the engine, which routes to the login screen again.
  rododez::testing::standinControl({{"command", "postConnectionState"}, {"state", 2}});
  ASSERT_TRUE(runUntil([&] { return root->navigator().depth() == 2; }));
  EXPECT_FALSE(root->networkHandler().showsOfflineView());
  QWidget* popup = root->navigator().currentWidget();
  std::vector<shell::PopupButton*> buttons;
  for (QWidget* child : popup->findChildren<QWidget*>()) {
    if (auto* button = dynamic_cast<shell::PopupButton*>(child)) buttons.push_back(button);
  }
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons.front()->label(), QStringLiteral("OK"));
  // A restart is over when the start state machine reports "login required" again (it publishes
  // a state only when it changes) and the engine has nothing left to deliver; its login request
  // may route to the login screen before that, and again after it.
  int loginsRequired = 0;
  auto startStates = root->appInitBloc().listen([&](const shell::AppInitState& state) {
    if (std::holds_alternative<shell::LoginRequired>(state)) ++loginsRequired;
  });
  auto restartOver = [&](int before) {
    if (!runUntil([&] { return loginsRequired > before; })) return false;
    rododez::testing::settleWithEngine();
    return runUntil([&] { return root->navigator().routeNames() == QStringList{"LoginRoute"}; });
  };
  QTest::mouseClick(buttons.front(), Qt::LeftButton);
  ASSERT_TRUE(restartOver(loginsRequired));

  // A logged-in screen left alone for 600 s: the engine restarts and the login screen returns.
  root->timeOutBloc().add(shell::StartTimer{});
  ASSERT_TRUE(runUntil(
      [&] { return std::holds_alternative<shell::TimerActive>(root->timeOutBloc().state()); }));
  root->navigator().push(framework::placeholderPage("DashboardRoute"), "DashboardRoute");
  const int loginsBefore = loginsRequired;
  clock.advance(std::chrono::seconds(600));
  ASSERT_TRUE(restartOver(loginsBefore));
  startStates.cancel();

  // On the dashboard (no login screen below it) a lost connection shows the offline view, and
  // the next connected state brings the navigator back with the same stack.
  root->navigator().replaceAll(
      {{"DashboardRoute", framework::placeholderPage("DashboardRoute"), false}},
      framework::Transition::None);
  rododez::testing::standinControl({{"command", "postConnectionState"}, {"state", 6}});
  ASSERT_TRUE(runUntil([&] { return root->networkHandler().showsOfflineView(); }));
  saveScreenshot(*root, "app_offline");
  rododez::testing::standinControl({{"command", "postConnectionState"}, {"state", 0}});
  ASSERT_TRUE(runUntil([&] { return !root->networkHandler().showsOfflineView(); }));
  EXPECT_EQ(root->navigator().routeNames(), QStringList{"DashboardRoute"});
}

}  // namespace
}  // namespace rododez::app
