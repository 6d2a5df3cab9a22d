/*
 * Brings up the whole program once for a test process and lets tests drive its window. Users are
 * first enrolled through a short-lived engine connection, which is closed again before the program
 * opens on the same storage. From then on the route stack is the main thing tests wait on: each
 * change is recorded, and the waiting helpers run the event loop until the expected names appear.
 * start has to come before any use of instance(), and stop before the application object is
 * destroyed.
 */
#include "account/account_test_support.h"

#include "fakes/init_model.h"
#include "fakes/program_start.h"
#include "shell/features/loading_indicator/state_management/loading_indicator_bloc.h"
#include "shell/features/loading_indicator/ui/loading_indicator_views.h"

#include <QCoroTask>

#include <chrono>

namespace rododez::account::testing {
namespace {

// The engine's storage folder of the sample configuration.
QString configuredStorageFolder() {
  // A failed open is recorded but does not end the function; the parse then finds nothing and an
  // empty string is returned.
  QFile file(QStringLiteral(RODODEZ_SOURCE_ASSETS_DIR "/config/vokas/feature_config.json"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return QJsonDocument::fromJson(file.readAll()).object().value("localStorageDir").toString();
}

}  // namespace

RunningApp& RunningApp::start(const QList<std::pair<QString, QString>>& users) {
  static RunningApp app;
  instance_ = &app;
  EXPECT_TRUE(app.data_.isValid());
  // Set before the engine connection is created, so that storage lands in the temporary folder.
  qputenv("XDG_DATA_HOME", app.data_.path().toLocal8Bit());
  control({{"command", "setAccountEngine"}, {"enabled", true}});
  {
    // The inner scope ends this connection before the program opens its own. repo refers to *api,
    // so api is declared first and destroyed last.
    auto created =
        QCoro::waitFor(bridge::CorvexApi::create(configuredStorageFolder(), std::nullopt));
    EXPECT_TRUE(created.has_value());
    std::unique_ptr<bridge::CorvexApi> api = std::move(*created);
    bridge::CorvexRepo repo(*api);
    control({{"command", "setActivationCode"}, {"code", kActivationCode}});
    bridge::CxSdkInitModel model = rododez::testing::testInitModel();
    EXPECT_TRUE(QCoro::waitFor(repo.init(model)).has_value());
    bool first = true;
    // The first user takes the single-user activation and later ones the multi-user one: for users
    // a and b, a goes through activateWithPinFlow and b through activateMultiUserWithPinFlow.
    for (const auto& [userId, pin] : users) {
      auto result = QCoro::waitFor(
          first ? repo.activateWithPinFlow(kActivationCode, true, pin, kTenant, userId)
                : repo.activateMultiUserWithPinFlow(kActivationCode, true, pin, kTenant, userId));
      EXPECT_TRUE(result.has_value() && *result && (*result)->status == schema::StatusType::ok);
      first = false;
      drain();
    }
  }
  drain();

  app.root_.reset(rododez::testing::startProgram(app.data_, &app.clock_));
  EXPECT_NE(app.root_, nullptr);
  // Pages take their places at once, so what a test sees (and grabs) is the end state.
  app.navigator().setTransitionDuration(0);
  // The signal reports only later changes, so the opening stack is recorded by hand.
  app.history_.push_back(app.navigator().routeNames());
  QObject::connect(&app.navigator(), &framework::Navigator::stackChanged, &app.navigator(),
                   [self = &app] { self->history_.push_back(self->navigator().routeNames()); });
  app.root_->show();
  useLanguage("en");
  app.clock_.advance(std::chrono::seconds(1));
  EXPECT_TRUE(app.waitForStack({"LoginRoute"}));
  return app;
}

// Does nothing if start never ran. Afterwards root_ is null, so root() and navigator() must not be
// used again.
void RunningApp::stop() {
  if (instance_ == nullptr) return;
  instance_->root_.reset();
  settle();
}

bool RunningApp::loadingShown() const {
  if (shell::isLoadingIndicatorShown(root_->loadingIndicatorBloc().state())) return true;
  for (QWidget* widget : root_->navigator().routeWidgets()) {
    if (widgetOf<shell::LoadingIndicator>(widget) != nullptr ||
        dynamic_cast<shell::LoadingIndicator*>(widget) != nullptr) {
      return true;
    }
  }
  return false;
}

std::optional<PopupView> RunningApp::popup() {
  QWidget* top = navigator().currentWidget();
  auto* title = widgetOf<shell::PopupTitle>(top);
  auto* message = widgetOf<shell::PopupDescription>(top);
  if (title == nullptr || message == nullptr) return std::nullopt;
  return PopupView{title->text(), message->text(), widgetsOf<shell::PopupButton>(top)};
}

// With three buttons, -1 presses index 2 and 0 the first. A failed ASSERT leaves only this
// function, not the calling test.
void RunningApp::pressPopupButton(int index) {
  const auto view = popup();
  ASSERT_TRUE(view.has_value());
  ASSERT_FALSE(view->buttons.isEmpty());
  shell::PopupButton* button = index < 0 ? view->buttons.back() : view->buttons.at(index);
  QTest::mouseClick(button, Qt::LeftButton);
  settle();
}

bool RunningApp::waitForStack(const QStringList& names) {
  if (!runUntil([&] { return navigator().routeNames() == names; })) return false;
  // The engine's login prompt can replace the login screen once more just after a restart.
  drain();
  return runUntil([&] { return navigator().routeNames() == names; });
}

bool RunningApp::restartToLogin() {
  root_->appInitBloc().add(shell::RestartAppSdk{});
  return waitForStack({"LoginRoute"}) && runUntil([&] { return !loadingShown(); });
}

void RunningApp::saveScreenshot(const char* name) {
  settle();
  QDir().mkpath(RODODEZ_SCREENS_DIR);
  root_->grab().save(QStringLiteral(RODODEZ_SCREENS_DIR "/%1.png").arg(QLatin1String(name)));
}

}  // namespace rododez::account::testing
