#include "bridge/domain/corvex_api.h"
#include "fakes/event_loop.h"
#include "platform/unhandled_error.h"
#include "shell/core/services/app_size_service.h"
#include "shell/core/widgets/desktop/tray_wrapper.h"
#include "shell/features/network_connectivity/network_connectivity_handler.h"
#include "shell/features/time_out/time_out_listener.h"

#include "core_lifecycle_objects.h"
#include "core_login_objects.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace rododez::shell {
namespace {

using namespace std::chrono_literals;

using rododez::testing::settle;

// Offers events to listeners the way the engine API does, without an engine.
struct Dispatch final : bridge::MasterEventListener {
  void printLog(std::string_view, std::string_view) override {}
  void offer(std::shared_ptr<const events::EventT> event) {
    onReceive(event);
    settle();
  }
};

class ErrorCapture {
 public:
  ErrorCapture() {
    previous_ =
        platform::setUnhandledErrorHandler([this](std::string_view t) { texts.emplace_back(t); });
  }
  ~ErrorCapture() { platform::setUnhandledErrorHandler(previous_); }
  std::vector<std::string> texts;

 private:
  platform::UnhandledErrorHandler previous_;
};

TEST(AppSizeService, WindowSizeFollowsTheScreenHeight) {
  struct Row {
    double frameHeight;
    double ratio;
    QSize size;
  };
  const Row rows[] = {
      {1080, 1.0, {432, 750}}, {1080, 1.25, {408, 709}}, {1080, 1.5, {340, 591}},
      {900, 1.0, {425, 738}},  {768, 1.0, {362, 630}},   {2160, 2.0, {432, 750}},
      {0, 1.0, {432, 750}},  // no screen reported: the reference window
  };
  for (const Row& row : rows) {
    EXPECT_EQ(AppSizeService::windowSizeFor(row.frameHeight, row.ratio), row.size)
        << row.frameHeight << " @ " << row.ratio;
  }
}

TEST(TrayWrapper, WithoutATrayThereIsNoIconAndNoFailure) {
  TrayWrapper tray({QStringLiteral("assets/app_icon/app_icon.ico")},
                   QStringLiteral("Skelmar Bank Rododez"));
  EXPECT_FALSE(tray.isShown());  // the offscreen platform has no tray
  EXPECT_TRUE(tray.resolvedIconPath().endsWith("assets/app_icon/app_icon.ico"));
}

class TimeOutTest : public ::testing::Test {
 protected:
  std::vector<std::string> stateNames() const { return names; }
  void SetUp() override {
    window.resize(432, 750);
    window.show();
    listener = std::make_unique<TimeOutListener>(window, bloc, [this] { ++timeouts; });
    subscription = bloc.listen([this](const TimeOutState& state) {
      names.push_back(std::holds_alternative<TimerActive>(state)     ? "active"
                      : std::holds_alternative<TimerInactive>(state) ? "inactive"
                                                                     : "reached");
    });
  }
  void addAndSettle(TimeOutEvent event) {
    bloc.add(std::move(event));
    settle();
  }

  platform::ManualClock clock;
  TimeOutBloc bloc{clock};
  QWidget window;
  std::unique_ptr<TimeOutListener> listener;
  platform::Subscription subscription;
  std::vector<std::string> names;
  int timeouts = 0;
};

TEST_F(TimeOutTest, SixHundredIdleSecondsEndInATimeOutOnce) {
  addAndSettle(StartTimer{30s});  // the given duration is not used
  clock.advance(599s);
  settle();
  EXPECT_EQ(timeouts, 0);
  clock.advance(1s);
  settle();
  EXPECT_EQ(names, (std::vector<std::string>{"active", "inactive", "reached"}));
  EXPECT_EQ(timeouts, 1);
}

TEST_F(TimeOutTest, InputRestartsARunningCountOnly) {
  addAndSettle(StartTimer{});
  clock.advance(599s);
  QTest::keyClick(&window, Qt::Key_A);
  settle();
  clock.advance(599s);
  settle();
  EXPECT_EQ(timeouts, 0);  // the key press at 599 s started a full new count
  QTest::mouseClick(&window, Qt::LeftButton);
  settle();
  clock.advance(599s);
  settle();
  EXPECT_EQ(timeouts, 0);
  clock.advance(1s);
  settle();
  EXPECT_EQ(timeouts, 1);

  // Input while no timer runs sends nothing (and so reports nothing).
  ErrorCapture errors;
  QTest::keyClick(&window, Qt::Key_B);
  settle();
  EXPECT_TRUE(errors.texts.empty());
}

TEST_F(TimeOutTest, AThousandRestartsLeaveOneCountdown) {
  addAndSettle(StartTimer{});
  for (int i = 0; i < 1000; ++i) {
    clock.advance(1s);
    addAndSettle(RestartTimer{});
  }
  EXPECT_EQ(clock.pendingCount(), 1u);
  // The count runs from the last restart, and ends once.
  clock.advance(599s);
  settle();
  EXPECT_EQ(timeouts, 0);
  clock.advance(1s);
  settle();
  EXPECT_EQ(timeouts, 1);
  EXPECT_EQ(clock.pendingCount(), 0u);

  // Stopping and starting again reuses the countdown that still waits.
  addAndSettle(StartTimer{});
  clock.advance(300s);
  addAndSettle(StopTimer{});
  addAndSettle(StartTimer{});
  EXPECT_EQ(clock.pendingCount(), 1u);
  clock.advance(599s);
  settle();
  EXPECT_EQ(timeouts, 1);
  clock.advance(1s);
  settle();
  EXPECT_EQ(timeouts, 2);
}

// Counts the restarts the timer reports on the debug output.
class RestartCounter {
 public:
  RestartCounter() { previous_ = qInstallMessageHandler(&RestartCounter::handle); }
  ~RestartCounter() { qInstallMessageHandler(previous_); }
  static inline int restarts = 0;

 private:
  static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (message.contains(QLatin1String("Timer restarted"))) ++restarts;
  }
  QtMessageHandler previous_;
};

TEST_F(TimeOutTest, EachInputCountsOnceWhileItTravelsUpThroughItsParents) {
  auto* outer = new QWidget(&window);
  auto* inner = new QWidget(outer);
  outer->setGeometry(0, 0, 200, 200);
  inner->setGeometry(10, 10, 100, 100);
  outer->show();
  addAndSettle(StartTimer{});
  RestartCounter counter;
  RestartCounter::restarts = 0;
  QTest::mousePress(inner, Qt::LeftButton);
  settle();
  EXPECT_EQ(RestartCounter::restarts, 1);
  QTest::mouseRelease(inner, Qt::LeftButton);
  inner->setFocus();
  QTest::keyPress(inner, Qt::Key_A);
  settle();
  EXPECT_EQ(RestartCounter::restarts, 2);
  QTest::keyRelease(inner, Qt::Key_A);
  settle();
  EXPECT_EQ(RestartCounter::restarts, 3);
}

// A view that keeps every key to itself, as a text field keeps what is typed into it.
class KeyTaker : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void keyPressEvent(QKeyEvent* event) override { event->accept(); }
  void keyReleaseEvent(QKeyEvent* event) override { event->accept(); }
};

// Only the primary button restarts the count, wherever it is pressed (also on a view that takes
// the press); a key restarts it only when no view inside the window consumed it.
TEST_F(TimeOutTest, OnlyThePrimaryButtonAndKeysNoViewConsumedRestartTheCount) {
  auto* taker = new KeyTaker(&window);
  auto* passer = new QWidget(&window);  // leaves every key to its parents
  auto* button = new QPushButton(QStringLiteral("Press"), &window);
  taker->setGeometry(0, 0, 100, 100);
  passer->setGeometry(0, 100, 100, 100);
  button->setGeometry(0, 200, 100, 40);
  for (QWidget* child : {static_cast<QWidget*>(taker), passer, static_cast<QWidget*>(button)}) {
    child->setFocusPolicy(Qt::StrongFocus);
    child->show();
  }
  struct Row {
    const char* input;
    std::function<void()> send;
    int restarts;
  };
  const Row rows[] = {
      {"a key the focused view consumes",
       [&] {
         taker->setFocus();
         QTest::keyClick(taker, Qt::Key_A);
       },
       0},
      {"a key no view consumes (press and release)",
       [&] {
         passer->setFocus();
         QTest::keyClick(passer, Qt::Key_A);
       },
       2},
      {"the secondary button", [&] { QTest::mouseClick(passer, Qt::RightButton); }, 0},
      {"the middle button", [&] { QTest::mouseClick(passer, Qt::MiddleButton); }, 0},
      {"the primary button", [&] { QTest::mouseClick(passer, Qt::LeftButton); }, 1},
      {"the primary button on a view that takes the press",
       [&] { QTest::mouseClick(button, Qt::LeftButton); }, 1},
      {"Space on a focused push button (it consumes it)",
       [&] {
         button->setFocus();
         QTest::keyClick(button, Qt::Key_Space);
       },
       0},
  };
  addAndSettle(StartTimer{});
  RestartCounter counter;
  for (const Row& row : rows) {
    RestartCounter::restarts = 0;
    row.send();
    settle();
    EXPECT_EQ(RestartCounter::restarts, row.restarts) << row.input;
  }

  // What does not count leaves the running count alone: it still ends 600 seconds after its start.
  ErrorCapture errors;
  addAndSettle(StopTimer{});
  addAndSettle(StartTimer{});
  clock.advance(599s);
  taker->setFocus();
  QTest::keyClick(taker, Qt::Key_A);
  QTest::mouseClick(passer, Qt::RightButton);
  settle();
  clock.advance(1s);
  settle();
  EXPECT_EQ(timeouts, 1);
  EXPECT_TRUE(errors.texts.empty());
}

TEST_F(TimeOutTest, OrderingAndFailuresFollowTheQueue) {
  ErrorCapture errors;
  addAndSettle(StartTimer{});
  addAndSettle(StartTimer{});  // fails: the first count goes on
  ASSERT_EQ(errors.texts.size(), 1u);
  EXPECT_EQ(errors.texts[0], "A timer is already active");

  // StopTimerIfActive queues its StopTimer behind the StartTimer added right after it.
  bloc.add(StopTimerIfActive{});
  bloc.add(StartTimer{});
  settle();
  EXPECT_TRUE(std::holds_alternative<TimerInactive>(bloc.state()));
  EXPECT_EQ(errors.texts.size(), 2u);

  addAndSettle(StopTimer{});  // nothing runs: reported, still inactive
  EXPECT_EQ(errors.texts.back(), "No active timer, call startTimer to create one");
  EXPECT_TRUE(std::holds_alternative<TimerInactive>(bloc.state()));
}

// A fresh start stops whatever count runs when its turn comes, also one whose start was still
// queued when it was added, and leaves exactly one count of 600 seconds.
TEST_F(TimeOutTest, AFreshStartLeavesOneCountWhateverRanOrWaitedBeforeIt) {
  ErrorCapture errors;
  bloc.add(StartTimer{});
  bloc.add(StartFreshTimer{600s});
  bloc.add(StartFreshTimer{600s});
  settle();
  EXPECT_TRUE(errors.texts.empty()) << errors.texts.front();
  EXPECT_TRUE(std::holds_alternative<TimerActive>(bloc.state()));
  // Over a running count the fresh one counts from its own start.
  clock.advance(300s);
  addAndSettle(StartFreshTimer{});
  clock.advance(599s);
  settle();
  EXPECT_EQ(timeouts, 0);
  clock.advance(1s);
  settle();
  EXPECT_EQ(timeouts, 1);
  // With nothing running it simply starts.
  addAndSettle(StartFreshTimer{});
  EXPECT_TRUE(std::holds_alternative<TimerActive>(bloc.state()));
  EXPECT_TRUE(errors.texts.empty()) << errors.texts.front();
}

class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* navigator = new framework::Navigator;
    navigator->setObjectName("navigator");
    NetworkConnectivityHandler::Options options;
    options.api = &api;
    options.noNetworkMessage = QStringLiteral("No internet connection");
    options.primaryColor = QColor(0x14, 0x4B, 0x3C);
    options.isUserLoggedIn = [this] { return onLoginScreen; };
    options.isDashboardOpen = [this] { return onDashboard; };
    options.onDisconnected = [this] { ++popups; };
    handler = std::make_unique<NetworkConnectivityHandler>(options, navigator);
    handler->resize(432, 750);
    handler->show();
  }

  void connection(schema::ConnectionState state) {
    auto event = std::make_shared<events::ServerConnectionEventT>();
    event->connectionStatus = state;
    api.offer(event);
    settle();
  }

  Dispatch api;
  std::unique_ptr<NetworkConnectivityHandler> handler;
  bool onLoginScreen = false;
  bool onDashboard = false;
  int popups = 0;
};

TEST_F(NetworkTest, TheDashboardShowsTheOfflineViewUntilTheConnectionReturns) {
  onDashboard = true;
  connection(schema::ConnectionState::k2);
  EXPECT_TRUE(handler->showsOfflineView());
  connection(schema::ConnectionState::k3);
  EXPECT_FALSE(handler->showsOfflineView());
  connection(schema::ConnectionState::kMinus1);
  EXPECT_TRUE(handler->showsOfflineView());
  api.offer(std::make_shared<events::StartLoginEventT>());  // the engine asks for a login
  settle();
  EXPECT_FALSE(handler->showsOfflineView());
  EXPECT_EQ(popups, 0);
}

TEST_F(NetworkTest, TheLoginScreenGetsAPopupPerLossAndElsewhereNothingChanges) {
  onLoginScreen = true;
  connection(schema::ConnectionState::k5);
  connection(schema::ConnectionState::k6);
  EXPECT_EQ(popups, 2);
  EXPECT_FALSE(handler->showsOfflineView());
  onLoginScreen = false;
  connection(schema::ConnectionState::k7);
  EXPECT_FALSE(handler->showsOfflineView());
  EXPECT_EQ(popups, 2);
}

}  // namespace
}  // namespace rododez::shell
