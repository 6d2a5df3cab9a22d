// The identity-provider variant's sample: whatever the engine needs, the home page is shown, also
// when the splash page sends its start before start-up has created the engine.

#include "account/authentication/use_cases.h"
#include "app/application.h"
#include "fakes/event_loop.h"
#include "fakes/standin_client.h"
#include "platform/clock.h"
#include "shell/core/services/app_size_service.h"
#include "shell/features/splash/ui/splash_page.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <QCoroTask>

#include <chrono>
#include <functional>

namespace rododez::app {
namespace {

using rododez::testing::runUntil;

// At the splash page's first paint (the engine does not exist yet) lets the splash delay pass, so
// the page sends its start before start-up has made the app-init state machine.
class EarlySplashDelay : public QObject {
 public:
  explicit EarlySplashDelay(platform::ManualClock& clock) : clock_(clock) {}
  bool sentBeforeTheEngine = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_ &&
        dynamic_cast<shell::SplashPage*>(watched) != nullptr) {
      done_ = true;
      sentBeforeTheEngine =
          !framework::ServiceRegistry::instance().isRegistered<bridge::CorvexApi>();
      clock_.advance(std::chrono::seconds(1));
    }
    return false;
  }

 private:
  platform::ManualClock& clock_;
  bool done_ = false;
};

TEST(StartupZephon, BothEngineStatesLeadToTheHomePage) {
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  shell::AppSizeService::forceWindowSizeForTesting(QSize(432, 750));

  shell::LocatorOptions options;
  options.archivePath = QStringLiteral(RODODEZ_SAMPLE_ARCHIVE_DIR "/zephon/localize");
  options.hooks = moduleHooks();
  platform::ManualClock clock;
  std::unique_ptr<shell::MyWidget> root;
  auto start = [&]() -> QCoro::Task<void> {
    auto starting =
        startApplication(framework::ServiceRegistry::instance(), std::move(options), &clock);
    root = co_await starting;
  };
  EarlySplashDelay early(clock);
  qApp->installEventFilter(&early);
  auto running = start();
  ASSERT_TRUE(runUntil([&] { return root != nullptr; }));
  qApp->removeEventFilter(&early);
  // The start the splash page sent while the engine was still being made is kept and reaches the
  // app-init state machine once it exists.
  EXPECT_TRUE(early.sentBeforeTheEngine);
  ASSERT_TRUE(runUntil([&] { return root->navigator().currentName() == "HomeRoute"; }));
  EXPECT_EQ(root->navigator().routeNames(), QStringList{"HomeRoute"});
  // The account layer belongs to the management-server variant only.
  auto& registry = framework::ServiceRegistry::instance();
  EXPECT_FALSE(registry.isRegistered<account::AuthRepository>());
  EXPECT_FALSE(registry.isRegistered<account::LoginWithPin>());
  EXPECT_FALSE(registry.isRegistered<account::Logout>());

  // A restart that reports enrolled users still leads to the home page, alone on the stack.
  root->navigator().push(framework::placeholderPage("Other"), "Other");
  root->appInitBloc().add(shell::RestartAppSdk{});
  ASSERT_TRUE(runUntil([&] { return root->navigator().routeNames() == QStringList{"HomeRoute"}; }));
}

}  // namespace
}  // namespace rododez::app
