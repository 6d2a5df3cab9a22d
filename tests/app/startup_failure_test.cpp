// The program started in-process on the sample archive and the stand-in engine, whose state file
// is damaged: the splash page says why the engine did not start, and the file stays as it was.

#include "app/application.h"
#include "fakes/event_loop.h"
#include "kit/texts/wla_text_view.h"
#include "platform/clock.h"
#include "shell/core/services/app_size_service.h"
#include "shell/features/splash/ui/splash_page.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace rododez::app {
namespace {

using rododez::testing::await;
using rododez::testing::runUntil;

// Starts the program on a truncated engine state file and follows the failure from the app-init
// state to the standard error and the splash page's panel. The data folder and the damaged file
// must be in place before startApplication, and the engine's start is only tried once the manual
// clock moves. At the end the file is read again and compared byte for byte.
TEST(StartupFailure, ADamagedStateFileIsShownOnTheSplashPageAndLeftAsItWas) {
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  // The sample configuration keeps the engine's state in "%AppData%\SkelmarBankRododez".
  const QString folder = data.path() + "/SkelmarBankRododez";
  ASSERT_TRUE(QDir().mkpath(folder));
  // The text stops inside the tenantId string, so it is not valid JSON.
  const QByteArray damaged = R"({"version": 1, "users": [{"userId": "alice", "tenantId": "sk)";
  QFile file(folder + "/standin_engine_state.json");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(damaged);
  // Closing puts the bytes on disk before the engine reads them, and lets the same QFile be
  // reopened for reading below.
  file.close();

  shell::LocatorOptions options;
  options.hooks = moduleHooks();
  shell::AppSizeService::forceWindowSizeForTesting(QSize(432, 750));
  platform::ManualClock clock;
  ::testing::internal::CaptureStderr();
  auto root =
      await(startApplication(framework::ServiceRegistry::instance(), std::move(options), &clock));
  ASSERT_NE(root, nullptr);
  root->show();
  // Manual time stands still by itself; this second lets the splash delay pass.
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(runUntil([&] {
    const auto* failed = std::get_if<shell::AppSdkNotInitialized>(&root->appInitBloc().state());
    return failed != nullptr && !failed->failure.isEmpty();
  }));
  // Lets events still queued after the state change run before the capture ends and the page is
  // inspected.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(
      written.find("Cannot start the security engine: Bad state: Cannot read the engine state: "
                   "the state file is not readable"),
      std::string::npos)
      << written;

  auto* splash = dynamic_cast<shell::SplashPage*>(root->navigator().currentWidget());
  ASSERT_NE(splash, nullptr);
  ASSERT_NE(splash->startFailurePanel(), nullptr);
  EXPECT_TRUE(splash->startFailurePanel()->isVisible());
  auto* text = dynamic_cast<kit::WlaTextView*>(splash->findChild<QWidget*>("startFailureText"));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->text().contains("the state file is not readable"));
  QDir().mkpath(RODODEZ_SCREENS_DIR);
  root->grab().save(QStringLiteral(RODODEZ_SCREENS_DIR "/app_start_failure.png"));

  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), damaged);
}

}  // namespace
}  // namespace rododez::app
