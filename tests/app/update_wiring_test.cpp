// The program as composed at start-up provides the update state machine to its pages: the login
// page looks it up, engine runtime errors reach the user from then on, and a necessary update
// without usable information calls the sender back and restarts the real engine.

#include "account/features/update/state_management/update_bloc.h"
#include "app/application.h"
#include "fakes/event_loop.h"
#include "fakes/standin_client.h"
#include "l10n/generated/l10n.h"
#include "platform/clock.h"
#include "shell/core/services/app_size_service.h"
#include "shell/features/popup/ui/popup_views.h"

#include <QApplication>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace rododez::app {
namespace {

using rododez::testing::await;
using rododez::testing::runUntil;

QString topPopupTitle(shell::MyWidget& root) {
  QWidget* top = root.navigator().currentWidget();
  if (top == nullptr) return {};
  for (QWidget* child : top->findChildren<QWidget*>()) {
    if (auto* title = dynamic_cast<shell::PopupTitle*>(child)) return title->text();
  }
  return {};
}

void pressOk(shell::MyWidget& root) {
  for (QWidget* child : root.navigator().currentWidget()->findChildren<QWidget*>()) {
    if (auto* button = dynamic_cast<shell::PopupButton*>(child)) button->press();
  }
}

int restartRequests() {
  int count = 0;
  const QJsonArray requests = rododez::testing::standinControl({{"command", "status"}}).value("requests").toArray();
  for (const auto& request : requests) {
    if (request.toObject().value("eventId").toInt() == 47) ++count;
  }
  return count;
}

TEST(UpdateWiring, TheLoginPageReachesTheOneUpdateStateMachine) {
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  shell::LocatorOptions options;
  options.hooks = moduleHooks();
  auto& registry = shell::ServiceRegistry::instance();
  shell::AppSizeService::forceWindowSizeForTesting(QSize(432, 750));
  platform::ManualClock clock;
  auto root = await(startApplication(registry, std::move(options), &clock));
  ASSERT_NE(root, nullptr);
  root->show();

  // Enrol a user, then start: the login page.
  rododez::testing::standinControl({{"command", "setActivationCode"}, {"code", "ACT-1"}});
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(runUntil([&] { return root->navigator().currentName() == "WelcomeRoute"; }));
  auto repo = registry.get<bridge::SdkHandlerRepo>();
  ASSERT_TRUE(await(repo->activateWithPinFlow("ACT-1", true, "135790", "skelmar", "alice")).has_value());
  root->appInitBloc().add(shell::RestartAppSdk{});
  ASSERT_TRUE(runUntil([&] { return root->navigator().currentName() == "LoginRoute"; }));

  EXPECT_FALSE(root->providers().isCreated<account::UpdateBloc>());
  const auto update = account::UpdateBloc::of(root->navigator().currentWidget());
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(account::UpdateBloc::of(root.get()), update);

  // A runtime error: its popup; OK restarts the engine and routes to the login page again.
  const l10n::S& s = l10n::S::current();
  rododez::testing::standinControl({{"command", "clearRecords"}});
  rododez::testing::standinControl({{"command", "postRuntimeError"}, {"code", 500000031}});
  ASSERT_TRUE(runUntil([&] { return topPopupTitle(*root) == s.activationMessages_labelError(); }));
  pressOk(*root);
  ASSERT_TRUE(runUntil([&] {
    return restartRequests() == 1 && root->navigator().routeNames() == QStringList{"LoginRoute"};
  }));

  // A necessary update whose address is not https: the sender is called back with true and
  // the engine restarts.
  rododez::testing::standinControl({{"command", "clearRecords"}});
  rododez::testing::standinControl({{"command", "setUpdateInformation"},
                                    {"status", 8},
                                    {"downloadUrl", "http://cdn.example/setup.exe"}});
  std::vector<bool> closes;
  update->add(account::ShowUpdatePopEvent{true, {QStringLiteral("alice"), QStringLiteral("skelmar")},
                                          [&](bool warn) { closes.push_back(warn); }, false});
  ASSERT_TRUE(runUntil([&] { return !closes.empty() && restartRequests() == 1; }));
  EXPECT_EQ(closes, std::vector<bool>{true});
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
