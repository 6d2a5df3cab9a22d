// The identity-provider variant's sample: whatever the engine needs, the home page is shown.

#include "account/authentication/use_cases.h"
#include "fakes/test_process.h"
#include "app/application.h"
#include "fakes/event_loop.h"
#include "fakes/standin_client.h"
#include "platform/clock.h"
#include "shell/core/services/app_size_service.h"

#include <QApplication>
#include <QTemporaryDir>

#include <QCoroTask>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace rododez::app {
namespace {

using rododez::testing::runUntil;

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
    auto starting = startApplication(shell::ServiceRegistry::instance(), std::move(options), &clock);
    root = co_await starting;
  };
  auto running = start();
  ASSERT_TRUE(runUntil([&] { return root != nullptr; }));
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(runUntil([&] { return root->navigator().currentName() == "HomeRoute"; }));
  EXPECT_EQ(root->navigator().routeNames(), QStringList{"HomeRoute"});
  // The account layer belongs to the management-server variant only.
  auto& registry = shell::ServiceRegistry::instance();
  EXPECT_FALSE(registry.isRegistered<account::AuthRepository>());
  EXPECT_FALSE(registry.isRegistered<account::LoginWithPin>());
  EXPECT_FALSE(registry.isRegistered<account::Logout>());

  // A restart that reports enrolled users still leads to the home page, alone on the stack.
  root->navigator().push(shell::placeholderPage("Other"), "Other");
  root->appInitBloc().add(shell::RestartAppSdk{});
  ASSERT_TRUE(runUntil([&] { return root->navigator().routeNames() == QStringList{"HomeRoute"}; }));
}

}  // namespace
}  // namespace rododez::app

int main(int argc, char** argv) {
  rododez::testing::prepareTestProcess();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
