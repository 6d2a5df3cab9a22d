// The app-settings update check against a real HTTPS server on loopback.

#include "fakes/event_loop.h"
#include "fakes/https_test_server.h"
#include "framework/route/navigator.h"
#include "idp/app_update/app_update_cubit.h"
#include "idp/app_update/app_update_wrapper.h"
#include "kit/texts/wla_text_view.h"
#include "shell/core/widgets/dialog_route.h"
#include "shell/features/popup/ui/popup_views.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace rododez::idp {
namespace {

using testing::HttpsTestServer;
using testing::runUntil;

// The document server: answers the app-settings path with what the test set.
class AppSettingsServer {
 public:
  AppSettingsServer() {
    // The route is in place before start(), so no request can find the server without it. The
    // handler runs on a thread of the server, not on the test's, which is why the answer is read
    // under the mutex and the counters are atomic.
    server_.routes().Get(AppUpdateService::kPath,
                         [this](const httplib::Request&, httplib::Response& response) {
                           std::scoped_lock lock(mutex_);
                           // Counted before the kind of answer is chosen, so a trickled request is
                           // a hit too.
                           ++hits;
                           response.status = status_;
                           if (trickle_) {
                             // A blank every 20 ms for as long as the client reads: never idle long
                             // enough for the no-data time-out.
                             response.set_chunked_content_provider(
                                 "application/json", [this](size_t, httplib::DataSink& sink) {
                                   if (stopped_) return false;
                                   std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                   ++trickled;
                                   // The result of the write is passed on, so a failed write ends
                                   // the stream just as the stop flag does.
                                   return sink.write(" ", 1);
                                 });
                             return;
                           }
                           response.set_content(body_, "application/json");
                         });
    server_.start();
  }
  ~AppSettingsServer() { stopped_ = true; }
  void trickle() { trickle_ = true; }
  std::atomic<int> trickled{0};
  // Status and body change under one lock, so a request never sees the status of one answer with
  // the body of another.
  void answer(int status, std::string body) {
    std::scoped_lock lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  [[nodiscard]] QString base() const { return server_.origin(); }
  std::atomic<int> hits{0};

 private:
  HttpsTestServer server_;
  std::mutex mutex_;
  int status_ = 200;
  std::string body_;
  std::atomic<bool> trickle_{false};
  std::atomic<bool> stopped_{false};
};

class AppUpdateTest : public ::testing::Test {
 protected:
  // Inherited by UpdateWrapperTest, so it runs before the first test of either suite. The default
  // configuration is process-wide and has to be set before a check opens its connection.
  static void SetUpTestSuite() {
    // Qt Network trusts the test authority besides the system's; every check stays on.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromData(testing::TestCertificates::shared().caPem));
    QSslConfiguration::setDefaultConfiguration(config);
  }

  // Runs one check to its end on a cubit and service of its own, so no state carries over from an
  // earlier call. The time is fixed by the caller, which makes the expiry decision repeatable.
  AppUpdateState check(int buildNumber, const QString& base, const QDateTime& now) {
    AppUpdateCubit cubit(std::make_shared<AppUpdateService>(base), [now] { return now; });
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
      auto checking = cubit.checkVersion(buildNumber);
      co_await checking;
      done = true;
    };
    auto task = run();
    // EXPECT and not ASSERT: ASSERT returns without a value, which a function with a result can't
    // do. If the wait fails, the test is marked failed and the state reached so far is returned.
    EXPECT_TRUE(runUntil([&] { return done; }));
    return cubit.state();
  }

  AppSettingsServer server_;
  // Noon, without a zone, like the date texts in the tests; the cases around the update-by moment
  // are written against this value.
  const QDateTime now_ = QDateTime(QDate(2026, 12, 14), QTime(12, 0));
};

// A null argument leaves its key out altogether, which differs from a key with an unusable value.
// For example, document("121", nullptr) ends in "data":{"windows_build_number":"121"}}. The
// arguments are pasted in without escaping, so they must hold no quotes or backslashes.
std::string document(const char* buildNumber, const char* updateBy) {
  std::string data;
  if (buildNumber != nullptr)
    data += std::string(R"("windows_build_number":")") + buildNumber + "\"";
  if (updateBy != nullptr) {
    // The comma is needed only when the build number was written before; otherwise the JSON would
    // be broken.
    if (!data.empty()) data += ",";
    data += std::string(R"("windows_update_by":")") + updateBy + "\"";
  }
  return R"({"message":"ok","status":"success","subSystem":4,"data":{)" + data + "}}";
}

TEST_F(AppUpdateTest, DecidesFromBuildNumberAndUpdateByDate) {
  enum Expect { initial, notRequired, available, expired };
  struct Case {
    const char* name;
    int status;
    std::string body;
    int build;
    Expect expect;
  };
  // Two outcomes show no update. A document of the right shape whose values are missing or
  // unreadable leaves the initial state, while an error status, a wrong shape, a wrong JSON type
  // or an equal build gives notRequired. An update-by equal to now already counts as expired; one
  // second later is still available. In the cap cases substr(1) drops the opening brace of
  // document(), so the long message becomes the first member of one valid object. The text around
  // the filler is 133 bytes, so the sizes are kMaxBytes + 133 and kMaxBytes - 67.
  const Case cases[] = {
      {"same build", 200, document("120", "2026-12-20"), 120, notRequired},
      {"newer build, date ahead", 200, document("121", "2026-12-20"), 120, available},
      {"newer build, date passed", 200, document("121", "2026-12-01"), 120, expired},
      {"update-by exactly now", 200, document("121", "2026-12-14T12:00:00"), 120, expired},
      {"one second ahead", 200, document("121", "2026-12-14T12:00:01"), 120, available},
      {"no update-by", 200, document("121", nullptr), 120, initial},
      {"unreadable date", 200, document("121", "soon"), 120, initial},
      {"unreadable build", 200, document("12a", "2026-12-20"), 120, initial},
      {"no data", 200, R"({"message":"ok"})", 120, initial},
      {"not found", 404, document("121", "2026-12-20"), 120, notRequired},
      {"array body", 200, R"([1,2])", 120, notRequired},
      {"build number as a number", 200, R"({"data":{"windows_build_number":121}})", 120,
       notRequired},
      {"broken JSON", 200, R"({"data":)", 120, notRequired},
      // A document above the cap is not read, whatever it holds.
      {"document above the cap", 200,
       R"({"message":")" + std::string(AppUpdateService::kMaxBytes, 'm') + "\"," +
           document("121", "2026-12-20").substr(1),
       120, notRequired},
      {"document just under the cap", 200,
       R"({"message":")" + std::string(AppUpdateService::kMaxBytes - 200, 'm') + "\"," +
           document("121", "2026-12-20").substr(1),
       120, available},
  };
  for (const auto& c : cases) {
    server_.answer(c.status, c.body);
    const AppUpdateState state = check(c.build, server_.base(), now_);
    switch (c.expect) {
      case initial: EXPECT_TRUE(std::holds_alternative<AppUpdateInitial>(state)) << c.name; break;
      case notRequired:
        EXPECT_TRUE(std::holds_alternative<AppUpdateNotRequired>(state)) << c.name;
        break;
      case available:
      case expired: {
        const auto* shown = std::get_if<AppUpdateAvailable>(&state);
        // ASSERT ends the whole test here, because the next check dereferences the pointer.
        ASSERT_NE(shown, nullptr) << c.name;
        // Available and expired share one state type and differ only in this status.
        EXPECT_EQ(shown->status, c.expect == available ? AppUpdateStatus::versionAvailable
                                                       : AppUpdateStatus::versionExpired)
            << c.name;
        break;
      }
    }
  }
}

TEST_F(AppUpdateTest, FetchesOnlyOverHttps) {
  server_.answer(200, document("121", "2026-12-20"));
  QString plain = server_.base();
  // Host and port stay the same and the document offers build 121 to build 120, so the scheme is
  // all that separates this from a check that finds an update.
  plain.replace(QStringLiteral("https:"), QStringLiteral("http:"));
  const int before = server_.hits;
  EXPECT_TRUE(std::holds_alternative<AppUpdateNotRequired>(check(120, plain, now_)));
  EXPECT_EQ(server_.hits, before);
}

TEST_F(AppUpdateTest, ADocumentThatTricklesOnEndsAtTheDeadline) {
  server_.trickle();
  // Declared before the service, which holds a pointer to it, so the clock is destroyed after the
  // service.
  platform::ManualClock clock;
  AppUpdateService service(server_.base(), &clock);
  // The outer optional is empty while the fetch runs; the inner one is empty when the fetch ended
  // without a model. Both are needed to tell "not finished" from "finished with nothing".
  std::optional<std::optional<AppUpdateModel>> fetched;
  auto run = [&]() -> QCoro::Task<void> {
    auto fetching = service.getAppUpdateDetails();
    fetched = co_await fetching;
  };
  auto task = run();
  // Bytes keep coming, so only the deadline can end it.
  ASSERT_TRUE(runUntil([&] { return server_.trickled >= 5; }));
  EXPECT_FALSE(fetched);
  // One second short of the deadline the fetch must still be open; the second advance brings the
  // total to exactly kDeadline and must end it.
  clock.advance(AppUpdateService::kDeadline - std::chrono::seconds(1));
  testing::settle();
  EXPECT_FALSE(fetched);
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(runUntil([&] { return fetched.has_value(); }));
  EXPECT_FALSE(fetched->has_value());
}

class UpdateWrapperTest : public AppUpdateTest {
 protected:
  // Puts a wrapper for build 120 over a navigator that already shows HomeRoute, so routeNames()
  // can later prove that nothing else was left on the stack. The wrapper gets the navigator as a
  // raw pointer: the fixture owns it, and it outlives the wrapper held by the test body. Each call
  // replaces the navigator, so a test calls this once.
  std::unique_ptr<AppUpdateWrapper> makeWrapper(std::function<void(int)> exitProcess = {}) {
    navigator_ = std::make_unique<framework::Navigator>();
    navigator_->resize(432, 750);
    // With no transition time, the tests need not wait for an animation when routes change.
    navigator_->setTransitionDuration(0);
    navigator_->push(new QWidget, QStringLiteral("HomeRoute"));
    navigator_->show();
    AppUpdateWrapper::Params params;
    params.updateMsgModel = {QStringLiteral("Update available"), QStringLiteral("Update necessary"),
                             QStringLiteral("Please install the new version.")};
    params.buildNumber = 120;
    params.child = new QLabel(QStringLiteral("login"));
    params.service = std::make_shared<AppUpdateService>(server_.base());
    params.navigator = navigator_.get();
    params.now = [this] { return now_; };
    params.exitProcess = std::move(exitProcess);
    return std::make_unique<AppUpdateWrapper>(std::move(params));
  }
  std::unique_ptr<framework::Navigator> navigator_;
};

TEST_F(UpdateWrapperTest, ANewerBuildHidesTheLoginUntilAcknowledged) {
  server_.answer(200, document("121", "2026-12-20T18:30:00"));
  auto wrapper = makeWrapper();
  ASSERT_TRUE(runUntil([&] { return wrapper->dialog() != nullptr; }));
  EXPECT_TRUE(wrapper->showsPlaceholder());
  bool verbatim = false;
  for (QWidget* child : wrapper->dialog()->findChildren<QWidget*>()) {
    const auto* label = dynamic_cast<kit::WlaTextView*>(child);
    if (label == nullptr) continue;
    // The whole sentence is compared, so the update-by text must appear as the document gave it,
    // with its "T" and seconds, not reformatted as a date.
    if (label->text() ==
        QStringLiteral("New version is available, Please download before 2026-12-20T18:30:00")) {
      verbatim = true;
    }
  }
  EXPECT_TRUE(verbatim);
  // Escape does what OK does.
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  // Sent straight to the dialog, so this test does not depend on which widget has the focus.
  QCoreApplication::sendEvent(wrapper->dialog(), &release);
  ASSERT_TRUE(runUntil([&] { return !wrapper->showsPlaceholder(); }));
  EXPECT_EQ(navigator_->routeNames(), QStringList{QStringLiteral("HomeRoute")});
}

TEST_F(UpdateWrapperTest, AnExpiredBuildEndsTheProgramFromItsOk) {
  server_.answer(200, document("130", "2026-01-01"));
  std::optional<int> exitCode;
  // The callback only records the code, so the test carries on after OK. Build 130 is newer than
  // 120 and its date lies before now_, hence expired.
  auto wrapper = makeWrapper([&](int code) { exitCode = code; });
  ASSERT_TRUE(runUntil([&] { return wrapper->dialog() != nullptr; }));
  wrapper->dialog()->press();
  // Checked without running the event loop: the callback must have been called within press().
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(wrapper->showsPlaceholder());
}

// Enter presses the dialog's one button, which holds the focus while it is open.
TEST_F(UpdateWrapperTest, EnterAcknowledgesTheUpdateDialog) {
  server_.answer(200, document("121", "2026-12-20T18:30:00"));
  auto wrapper = makeWrapper();
  ASSERT_TRUE(runUntil([&] { return wrapper->dialog() != nullptr; }));
  // Keyboard focus belongs to a widget of the active window, so the window is activated before the
  // focus is checked.
  navigator_->activateWindow();
  testing::settle();
  // Also guards the key click below, which needs a focus widget: isAncestorOf() is false for null.
  ASSERT_TRUE(wrapper->dialog()->hasFocus() ||
              wrapper->dialog()->isAncestorOf(QApplication::focusWidget()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(runUntil([&] { return !wrapper->showsPlaceholder(); }));
  EXPECT_EQ(navigator_->routeNames(), QStringList{QStringLiteral("HomeRoute")});
}

TEST_F(UpdateWrapperTest, ErrorsLeadToTheLogin) {
  server_.answer(500, "oops");
  auto wrapper = makeWrapper();
  // Waits for the state itself. The login is visible before the answer as well, so checking only
  // the placeholder could pass before the check had ended.
  ASSERT_TRUE(runUntil(
      [&] { return std::holds_alternative<AppUpdateNotRequired>(wrapper->cubit().state()); }));
  testing::settle();
  EXPECT_FALSE(wrapper->showsPlaceholder());
  EXPECT_EQ(wrapper->dialog(), nullptr);
}

TEST_F(UpdateWrapperTest, TheFlowsPopupsWaitBelowTheUpdateDialog) {
  server_.answer(200, document("121", "2026-12-20"));
  auto wrapper = makeWrapper();
  // Before the answer nothing is held: the login is usable while the document is fetched.
  EXPECT_FALSE(wrapper->holdsFlowPopups());
  ASSERT_TRUE(runUntil([&] { return wrapper->dialog() != nullptr; }));
  EXPECT_TRUE(wrapper->holdsFlowPopups());
  QStringList shown;
  // Callbacks handed over during the hold are queued and must run in this order once the dialog is
  // acknowledged.
  wrapper->afterFlowPopupHold([&] { shown.append(QStringLiteral("first")); });
  wrapper->afterFlowPopupHold([&] { shown.append(QStringLiteral("second")); });
  testing::settle();
  // The event loop has run by now, so an empty list shows that the hold, and not a missing turn of
  // the loop, keeps the callbacks back.
  EXPECT_TRUE(shown.isEmpty());
  wrapper->dialog()->press();
  ASSERT_TRUE(runUntil([&] { return shown.size() == 2; }));
  EXPECT_EQ(shown, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
  EXPECT_FALSE(wrapper->holdsFlowPopups());
  wrapper->afterFlowPopupHold([&] { shown.append(QStringLiteral("third")); });
  // No loop run in between: with nothing held, the callback runs inside the call.
  EXPECT_EQ(shown.size(), 3);
}

TEST_F(UpdateWrapperTest, ANewLoginScreenKeepsTheCheckAndItsAcknowledgement) {
  server_.answer(200, document("121", "2026-12-20"));
  auto wrapper = makeWrapper();
  ASSERT_TRUE(runUntil([&] { return wrapper->dialog() != nullptr; }));
  // Taken once the dialog is up, when the wrapper's fetch has been answered; any later fetch would
  // raise the count.
  const int hits = server_.hits;
  // Another user is chosen while the dialog is up: the new login screen waits behind it too.
  QPointer<QWidget> first = wrapper->child();
  auto* second = new QLabel(QStringLiteral("login of another user"));
  wrapper->setChild(second);
  EXPECT_TRUE(wrapper->showsPlaceholder());
  EXPECT_EQ(wrapper->child(), second);
  wrapper->dialog()->press();
  ASSERT_TRUE(runUntil([&] { return !wrapper->showsPlaceholder(); }));
  auto* third = new QLabel(QStringLiteral("login of a third user"));
  wrapper->setChild(third);
  testing::settle();
  // Objects given to deleteLater() are deleted when this event is delivered, so it is delivered
  // explicitly here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(wrapper->dialog(), nullptr);
  EXPECT_FALSE(wrapper->showsPlaceholder());
  // Asks for visibility relative to the wrapper, so the answer does not depend on the wrapper
  // itself being on screen.
  EXPECT_TRUE(third->isVisibleTo(wrapper.get()));
  EXPECT_EQ(server_.hits, hits);  // checked once for the wrapper's life
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(navigator_->routeNames(), QStringList{QStringLiteral("HomeRoute")});
}

}  // namespace
}  // namespace rododez::idp
