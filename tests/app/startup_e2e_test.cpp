// The program started in-process, offscreen, on the sample archive beside the executable and the
// stand-in engine with fresh storage: it reaches the activation path, and once a user is
// enrolled, the login screen with that user.

#include "app/application.h"
#include "bridge/domain/corvex_repo.h"
#include "fakes/standin_client.h"
#include "l10n/locale_services.h"
#include "platform/wake_lock.h"

#include <QApplication>
#include <QTemporaryDir>

#include <QCoroTask>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace rododez::app {
namespace {

bool runUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

template <typename T>
T await(QCoro::Task<T> task) {
  std::optional<T> result;
  auto runner = [&]() -> QCoro::Task<void> { result = co_await std::move(task); };
  auto running = runner();
  runUntil([&] { return result.has_value(); });
  return std::move(*result);
}

TEST(Startup, FreshStorageLeadsToWelcomeAndAnEnrolledUserToTheLogin) {
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());

  shell::LocatorOptions options;
  options.hooks = moduleHooks();
  // Stands in for the account module's PIN login use case, which routes to the login screen.
  options.hooks.pinLoginRegistered = [](shell::ServiceRegistry&) { return true; };
  QString useCaseBackend;
  options.hooks.registerUseCases = [&](shell::ServiceRegistry&, const QString& backend) {
    useCaseBackend = backend;
  };
  auto& registry = shell::ServiceRegistry::instance();
  auto root = await(startApplication(registry, std::move(options)));
  ASSERT_NE(root, nullptr);
  root->show();
  EXPECT_EQ(root->navigator().routeNames(), QStringList{"SplashRoute"});
  EXPECT_TRUE(registry.isRegistered<l10n::LocaleServices>());
  EXPECT_TRUE(registry.isRegistered<shell::AppRouter>());
  EXPECT_TRUE(registry.isRegistered<shell::StorageService>());
  EXPECT_TRUE(registry.isRegistered<bridge::CorvexApi>());
  EXPECT_TRUE(registry.isRegistered<bridge::SdkHandlerRepo>());
  EXPECT_TRUE(registry.isRegistered<shell::SdkInitService>());
  EXPECT_TRUE(registry.isRegistered<shell::AppInitBloc>());
  EXPECT_TRUE(registry.isRegistered<bridge::AuthEventListener>());
  EXPECT_EQ(useCaseBackend, QStringLiteral("vokas"));
  EXPECT_TRUE(platform::displayKeptAwake());
  // The sample configuration does not enable crash reporting.
  shell::StderrErrorReporter reporter;
  EXPECT_FALSE(startErrorReporting(reporter));
  EXPECT_FALSE(reporter.started());
  EXPECT_EQ(root->size(), QSize(kReferenceWidth, kReferenceHeight));

  // One second after the splash page, the engine starts: nobody is enrolled yet.
  ASSERT_TRUE(runUntil([&] { return root->navigator().currentName() == "WelcomeRoute"; }));
  EXPECT_TRUE(std::holds_alternative<shell::ActivationRequired>(root->appInitBloc().state()));

  rododez::testing::standinControl({{"command", "setActivationCode"}, {"code", "ACT-123"}});
  auto repo = registry.get<bridge::SdkHandlerRepo>();
  const auto activated =
      await(repo->activateWithPinFlow("ACT-123", true, "135790", "skelmar", "alice"));
  ASSERT_TRUE(activated.has_value()) << activated.errorText().toStdString();

  root->appInitBloc().add(shell::RestartAppSdk{});
  ASSERT_TRUE(runUntil([&] { return root->navigator().currentName() == "LoginRoute"; }));
  const auto* login = std::get_if<shell::LoginRequired>(&root->appInitBloc().state());
  ASSERT_NE(login, nullptr);
  ASSERT_EQ(login->users.size(), 1);
  EXPECT_EQ(login->users.front()->userId, QStringLiteral("alice"));
  EXPECT_EQ(root->navigator().routeNames(), QStringList{"LoginRoute"});
}

}  // namespace
}  // namespace rododez::app

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
