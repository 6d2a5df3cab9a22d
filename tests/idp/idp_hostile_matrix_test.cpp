// The identity-provider flows of the whole program against a fake identity server that answers
// one step of the flow wrongly: every flow family (first login, subsequent login, PIN change and
// device removal, logout) over its table of steps and hostile answers. After each cell the
// program must have removed no enrolled account unless the server confirmed the removal, let no
// exception escape, left no loading indicator and a way out on top, shown readable texts only
// (no raw key, no markup drawn as markup, no empty dialog) and kept its stored state, sent no more
// requests than its customer's actions allow, and shown at most one failed-login dialog, whose
// closing starts the login again; at the end of a family no secret of the run may be found in any
// log or file.
//
// The whole table: RODODEZ_HOSTILE_MATRIX=full ctest -R idp_hostile_matrix (see
// tests/README.md).

#include "app/application.h"
#include "app/stray_exceptions.h"
#include "fakes/event_loop.h"
#include "fakes/fake_idp_server.h"
#include "fakes/secret_watch.h"
#include "fakes/standin_client.h"
#include "idp/app_update/app_update_service.h"
#include "idp/app_update/app_update_wrapper.h"
#include "idp/authentication_ui/auth_screen.h"
#include "idp/features/home/ui/idp_pages.h"
#include "idp/headless_v2/models/headless_v2_config_model.h"
#include "idp/headless_v2/ui/headless_v2_screen.h"
#include "idp/hostile_server_support.h"
#include "idp/idp_program.h"
#include "idp/idp_screens.h"
#include "kit/buttons/wla_primary_button.h"
#include "l10n/generated/l10n.h"
#include "platform/clock.h"
#include "platform/unhandled_error.h"
#include "shell/core/services/app_size_service.h"

#include <QApplication>
#include <QCoroTask>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

namespace rododez::idp {
namespace {

using testing::FakeIdpServer;
using testing::HostileAnswer;
using testing::MatrixCell;
using testing::runUntil;
using testing::standinControl;
using namespace std::chrono_literals;

const QString kEmail = QStringLiteral("anna.muster@example.com");

// The PIN change and device removal family is dealt into this many tests, each run by CTest in a
// process of its own beside the others (SHARDS in CMakeLists.txt counts every test here): as one
// it took 211-248 s of its 300 s at load 40 to 55.
constexpr int kRemovalShards = 3;

// One action of a flow: what the customer (or the program) does that sends the step's request.
// It answers false when the screen it needs is not there.
struct Act {
  QString step;
  std::function<bool()> run;
};

class IdpHostileMatrix : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    watch_ = new testing::SecretWatch;
    data_ = new QTemporaryDir;
    qputenv("XDG_DATA_HOME", data_->path().toLocal8Bit());
    // The data folder is a temporary one, made inside the watch's temporary folder: everything the
    // program writes there is searched. (A watch made after it would leave it outside.)
    ASSERT_TRUE(data_->path().startsWith(watch_->home() + QLatin1Char('/')));
    standinControl({{"command", "setAccountEngine"}, {"enabled", true}});
    standinControl({{"command", "clearScripts"}});
    server_ = new FakeIdpServer;
    testing::giveUpSilentRequests(server_->hostile());
    server_->start();
    platform::setUnhandledErrorHandler([](std::string_view text) { errors_.emplace_back(text); });
    clock_ = new platform::ManualClock;
    root_ = testing::startIdpProgram(*data_, *clock_, *server_);
    ASSERT_NE(root_, nullptr);
  }

  static void TearDownTestSuite() {
    server_->hostile().release();
    // A cell may end with the dashboard's form sheet open: it goes first, since a dashboard
    // deleted with its sheet open closes the sheet through the navigator that is being deleted.
    if (root_ != nullptr) clearOverlays();
    delete root_;
    root_ = nullptr;
    testing::settle();
    delete server_;
    delete clock_;
    delete data_;
    delete watch_;
  }

  void SetUp() override {
    ASSERT_NE(root_, nullptr);
    errors_.clear();
  }

  // ---- the program's screens

  static HomePage* home() { return testing::idpHome(*root_); }
  static IdpWelcomePage* welcomePage() { return testing::idpWelcome(*root_); }
  static IdpDashboardPage* dashboard() { return testing::idpDashboard(*root_); }
  static HeadlessV2Screen* loginForm() { return testing::idpLoginForm(*root_); }
  static HeadlessV2Screen* sheetForm() {
    IdpDashboardPage* page = dashboard();
    QWidget* sheet = page != nullptr ? page->formSheet() : nullptr;
    return sheet != nullptr ? sheet->findChild<HeadlessV2Screen*>() : nullptr;
  }
  // Every form screen that shows now.
  static QList<HeadlessV2Screen*> shownForms() {
    QList<HeadlessV2Screen*> forms;
    for (auto* form : root_->findChildren<HeadlessV2Screen*>()) {
      if (form->isVisible()) forms << form;
    }
    return forms;
  }
  // The failed-login dialogs on the route stack.
  static int failedLoginDialogs() {
    int dialogs = 0;
    for (QWidget* route : root_->navigator().routeWidgets()) {
      if (testing::visibleTexts(route).contains(QStringLiteral("Login Failed!"))) ++dialogs;
    }
    return dialogs;
  }
  static bool loadingShown() {
    // A login flow that ended without a code waits under its failed-login dialog, whose closing
    // starts it again: the dialog is the way on, not a loading screen left behind.
    if (failedLoginDialogs() > 0) return false;
    for (HeadlessV2Screen* form : shownForms()) {
      if (form->driver().state().isLoading) return true;
    }
    return false;
  }
  static bool loggedIn() {
    return std::holds_alternative<shell::LoggedIn>(root_->appInitBloc().state()) &&
           dashboard() != nullptr;
  }

  // The form with this id once it shows and waits for input; null when it does not come.
  static HeadlessV2Screen* waitForForm(const std::function<HeadlessV2Screen*()>& find,
                                       const QString& formId) {
    HeadlessV2Screen* screen = nullptr;
    const bool shown = runUntil([&] {
      screen = find();
      return screen != nullptr && !screen->driver().state().isLoading &&
             screen->driver().currentForm() && screen->driver().currentForm()->formId == formId &&
             root_->navigator().depth() <= 2;
    });
    testing::settle();
    return shown ? screen : nullptr;
  }
  static bool type(HeadlessV2Screen& screen, const QString& key, const QString& text) {
    QLineEdit* edit = testing::formInput(screen, key);
    if (edit == nullptr) edit = testing::formInput(screen, key, "OtpInput");
    if (edit == nullptr) return false;
    QTest::keyClicks(edit, text);
    return true;
  }
  static bool press(HeadlessV2Screen& screen, const QString& label) {
    testing::settle();
    for (kit::WlaPrimaryButton* button : screen.bottomButtons()) {
      if (button->params().label == label && !button->isDisabled()) {
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
      }
    }
    return false;
  }

  // ---- the flows' actions

  static bool restartAndWait() {
    const QPointer<HomePage> old = home();
    root_->appInitBloc().add(shell::RestartAppSdk{});
    return runUntil([&] {
      return home() != nullptr && home() != old &&
             (welcomePage() != nullptr || loginForm() != nullptr);
    });
  }
  static bool submitLogin(bool withEmail) {
    HeadlessV2Screen* form = waitForForm(&loginForm, QStringLiteral("login-form"));
    if (form == nullptr) return false;
    if (withEmail && !type(*form, QStringLiteral("userIdentity"), kEmail)) return false;
    if (!type(*form, QStringLiteral("pin"), server_->account(kEmail)->pin)) return false;
    return press(*form, QStringLiteral("Weiter"));
  }
  static bool submitCode() {
    HeadlessV2Screen* form = waitForForm(&loginForm, QStringLiteral("otp-form"));
    return form != nullptr && type(*form, QStringLiteral("otp"), server_->options().otp);
  }
  static void unenrolAll() {
    auto repo = framework::ServiceRegistry::instance().get<bridge::SdkHandlerRepo>();
    for (const auto& value :
         standinControl({{"command", "engineState"}}).value("users").toArray()) {
      const QJsonObject user = value.toObject();
      (void)testing::await(
          repo->removeUser(user.value("tenantId").toString(), user.value("userId").toString()));
    }
  }
  static void enrolAnna() {
    if (testing::enrolledUsers(testing::storedState()).contains(QStringLiteral("user-anna")))
      return;
    standinControl({{"command", "setActivationCode"}, {"code", "ACT-M"}});
    auto repo = framework::ServiceRegistry::instance().get<bridge::SdkHandlerRepo>();
    ASSERT_TRUE(
        testing::await(repo->activateWithPinFlow("ACT-M", true, "135790", "skelmar", "user-anna"))
            .has_value());
  }
  // Nothing on top of the home page.
  static void clearOverlays() {
    while (root_->navigator().depth() > 1) root_->navigator().pop();
    testing::settle();
  }
  // Closes the failed-login dialog on top with a tap beside it, as the customer would.
  static bool closeFailedLogin() {
    QWidget* top = root_->navigator().currentWidget();
    if (top == nullptr || !testing::visibleTexts(top).contains(QStringLiteral("Login Failed!")))
      return false;
    QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(2, 2));
    testing::settle();
    return true;
  }
  // Anna logged in on the dashboard, enrolled with the engine, nothing on top.
  static void toDashboard() {
    clearOverlays();
    if (loggedIn() &&
        testing::enrolledUsers(testing::storedState()).contains(QStringLiteral("user-anna")))
      return;
    unenrolAll();
    ASSERT_TRUE(restartAndWait());
    ASSERT_TRUE(runUntil([] { return welcomePage() != nullptr; }));
    welcomePage()->proceed();
    ASSERT_TRUE(submitLogin(true));
    ASSERT_TRUE(submitCode());
    ASSERT_TRUE(runUntil(&loggedIn));
    enrolAnna();
    clearOverlays();
  }

  // ---- one cell

  struct Outcome {
    QStringList problems;
    QStringList texts;  // what the screen on top says at the end
    bool loggedIn = false;
  };

  // Arms the cell's answer, runs the flow's actions until the server met its step, and watches
  // the program settle; `takeAway` removes the flow's screen.
  Outcome runCell(const MatrixCell& cell, const std::vector<Act>& acts,
                  const std::function<void()>& takeAway) {
    Outcome outcome;
    const QJsonObject before = testing::storedState();
    const int deletions = server_->deleteSuccessPagesSent();
    const std::size_t errorsBefore = errors_.size();
    const std::size_t requestsBefore = server_->requests().size();
    const QString pinBefore = server_->account(kEmail)->pin;
    int userActions = 0;
    server_->hostile().arm(cell.step, cell.answer, cell.arming);
    for (const Act& act : acts) {
      if (server_->hostile().met()) break;
      ++userActions;
      if (!act.run()) {
        // Under load the armed step may be met only after the wait below: then the flow stopped
        // where it should, and the next action is rightly out of reach.
        if (!server_->hostile().met()) {
          outcome.problems << QStringLiteral("the flow did not reach the action before ") +
                                  act.step;
        }
        break;
      }
      runUntil([&] { return server_->hostile().met() || !loadingShown(); });
    }
    if (!runUntil([] { return server_->hostile().met(); })) {
      outcome.problems << QStringLiteral("the step was never asked for");
    }
    if (cell.answer == HostileAnswer::afterScreenGone) {
      runUntil([] { return server_->hostile().holding(); });
      ++userActions;
      takeAway();
      // The routes taken away go as the running program's event loop would delete them.
      testing::settle();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (cell.answer == HostileAnswer::afterScreenGone || cell.answer == HostileAnswer::silent) {
      if (cell.answer == HostileAnswer::silent) {
        // The engine gives up on its own time-out and answers the program.
        runUntil(
            [] { return testing::screenProblems(root_->navigator(), &loadingShown).isEmpty(); },
            testing::scaledWait(20s));
      }
      server_->hostile().release();
      runUntil([] { return !server_->hostile().holding(); });
    }
    const auto settled = [&outcome, deletions] {
      // The check looks at the screen the program rests on: not while the engine starts, nor
      // between a confirmed removal's closed sheet and the restart that follows it, when the
      // home route shows its progress page without a control.
      runUntil(
          [deletions] {
            const shell::AppInitState& state = root_->appInitBloc().state();
            if (std::holds_alternative<shell::AppSdkInitializing>(state)) return false;
            if (server_->deleteSuccessPagesSent() > deletions &&
                std::holds_alternative<shell::LoggedIn>(state)) {
              return false;
            }
            return testing::screenProblems(root_->navigator(), &loadingShown).isEmpty();
          },
          testing::scaledWait(20s));
      for (int i = 0; i < 20; ++i) testing::settle();
      outcome.problems << testing::screenProblems(root_->navigator(), &loadingShown);
      if (failedLoginDialogs() > 1) {
        outcome.problems << QStringLiteral("%1 failed-login dialogs on top of each other")
                                .arg(failedLoginDialogs());
      }
    };
    settled();
    outcome.texts = testing::visibleTexts(root_->navigator().currentWidget());
    // Success is told only for a PIN the server really changed.
    if (outcome.texts.contains(QStringLiteral("Success!")) &&
        server_->account(kEmail)->pin == pinBefore) {
      outcome.problems << QStringLiteral("\"Success!\" is shown, but the server changed no PIN");
    }
    // Closing the failed-login dialog starts the login again, once: against a server that stays
    // broken the customer meets the same dialog again, and nothing more.
    if (closeFailedLogin()) {
      ++userActions;
      settled();
    }
    // Against a server that stays broken, nothing but the customer asks the broken step again.
    if (cell.arming == testing::Arming::everyRequest) {
      const int asked = server_->hostile().given();
      if (runUntil([asked] { return server_->hostile().given() > asked; }, 1s))
        outcome.problems << QStringLiteral("the flow asked the broken step again by itself");
    }
    outcome.loggedIn = loggedIn();
    const auto requests = static_cast<int>(server_->requests().size() - requestsBefore);
    if (requests > testing::kRequestsPerUserAction * userActions) {
      outcome.problems << QStringLiteral("%1 requests for %2 actions of the customer")
                              .arg(requests)
                              .arg(userActions);
    }

    const QJsonObject after = testing::storedState();
    const bool removalConfirmed = server_->deleteSuccessPagesSent() > deletions;
    const QStringList lost = [&] {
      QStringList gone;
      const QStringList now = testing::enrolledUsers(after);
      for (const QString& id : testing::enrolledUsers(before)) {
        if (!now.contains(id)) gone << id;
      }
      return gone;
    }();
    if (!lost.isEmpty() && !removalConfirmed) {
      outcome.problems << QStringLiteral(
                              "enrolled users removed without the server's confirmation: ") +
                              lost.join(", ");
    }
    if (lost.isEmpty() && !removalConfirmed && !outcome.loggedIn && after != before) {
      outcome.problems << QStringLiteral("the stored state changed");
    }
    for (std::size_t i = errorsBefore; i < errors_.size(); ++i) {
      outcome.problems << QStringLiteral("an exception escaped: ") +
                              QString::fromStdString(errors_[i]);
    }
    server_->hostile().disarm();
    server_->hostile().release();
    return outcome;
  }

  // A first login from the welcome page with the cell's answer at its step.
  void firstLoginCell(const MatrixCell& cell) {
    clearOverlays();
    unenrolAll();
    ASSERT_TRUE(restartAndWait());
    ASSERT_TRUE(runUntil([] { return welcomePage() != nullptr; }));
    const std::vector<Act> acts = {
        {"authorize:login",
         [] {
           welcomePage()->proceed();
           return true;
         }},
        {"login-form", [] { return submitLogin(true); }},
        {"otp-form", [] { return submitCode(); }},
    };
    const Outcome outcome =
        runCell(cell, acts, [] { root_->appInitBloc().add(shell::RestartAppSdk{}); });
    report(cell, outcome, cell.step == QLatin1String("otp-form"));
  }

  // The PIN change and the device removal from the dashboard, the cells of one shard of the
  // family (each cell starts from a login, the slowest family of all): shard `shard` takes every
  // kRemovalShards-th cell.
  void pinChangeAndDeviceRemoval(int shard) {
    const QStringList steps = {"authorize:changePin", "change-pin-form", "authorize:removeDevice",
                               "remove-device-form"};
    const std::vector<MatrixCell> cells = testing::matrixCells(steps);
    for (std::size_t i = static_cast<std::size_t>(shard); i < cells.size(); i += kRemovalShards) {
      const MatrixCell& cell = cells[i];
      SCOPED_TRACE(testing::describe(cell).toStdString());
      toDashboard();
      if (HasFatalFailure()) return;
      std::vector<Act> acts;
      if (cell.step.contains(QLatin1String("hangePin")) ||
          cell.step == QLatin1String("change-pin-form")) {
        acts = {
            {"authorize:changePin",
             [] {
               dashboard()->changePin();
               return true;
             }},
            {"change-pin-form", [] {
               HeadlessV2Screen* form = waitForForm(&sheetForm, QStringLiteral("change-pin-form"));
               if (form == nullptr) return false;
               // The new PIN differs from the one the server has now, whatever earlier cells
               // changed: a "Success!" for a PIN the server kept would be a lie.
               const QString pin = server_->account(kEmail)->pin;
               const QString nextPin = pin == QLatin1String("864209") ? QStringLiteral("975310")
                                                                      : QStringLiteral("864209");
               return type(*form, QStringLiteral("currentPin"), pin) &&
                      type(*form, QStringLiteral("newPin"), nextPin) &&
                      type(*form, QStringLiteral("confirmPin"), nextPin) &&
                      press(*form, QStringLiteral("PIN ändern"));
             }}};
      } else {
        acts = {{"authorize:removeDevice",
                 [] {
                   dashboard()->removeDevice();
                   return true;
                 }},
                {"remove-device-form", [] {
                   HeadlessV2Screen* form =
                       waitForForm(&sheetForm, QStringLiteral("remove-device-form"));
                   return form != nullptr && press(*form, QStringLiteral("Entfernen"));
                 }}};
      }
      const Outcome outcome = runCell(cell, acts, [] {
        if (IdpDashboardPage* page = dashboard(); page != nullptr && page->formSheet() != nullptr) {
          root_->navigator().remove(page->formSheet());
        }
      });
      report(cell, outcome, false);
    }
    expectNoSecretLeft();
  }

  // What the customer is meant to see for this answer at a step of a form flow.
  static std::optional<QString> expectedText(const MatrixCell& cell, bool finalLoginStep) {
    if (cell.step == QLatin1String("appsettings")) return std::nullopt;
    if (cell.answer == HostileAnswer::silent) {
      return l10n::S::current().transaction_screen_tms_connection_lost_content();
    }
    if (cell.answer == HostileAnswer::clientError || cell.answer == HostileAnswer::serverError) {
      return QStringLiteral("Something went wrong!");
    }
    if (finalLoginStep && cell.answer == HostileAnswer::errorRedirect)
      return QStringLiteral("Login Failed!");
    if (cell.answer == HostileAnswer::errorFormPost && isLoginStep(cell.step))
      return QStringLiteral("Login Failed!");
    return std::nullopt;
  }

  // Whether a page at this step belongs to a login flow, which ends at the redirect address.
  static bool isLoginStep(const QString& step) {
    return step.startsWith(QLatin1String("authorize:login")) ||
           step == QLatin1String("authorize:subsequentLogin") ||
           step == QLatin1String("login-form") || step == QLatin1String("otp-form");
  }

  void report(const MatrixCell& cell, const Outcome& outcome, bool finalLoginStep) {
    const auto expected = expectedText(cell, finalLoginStep);
    QStringList problems = outcome.problems;
    if (expected && !outcome.texts.contains(*expected)) {
      problems << QStringLiteral("expected \"%1\", the screen says: %2")
                      .arg(*expected, outcome.texts.join(" | "));
    }
    EXPECT_TRUE(problems.isEmpty())
        << testing::describe(cell).toStdString() << ":\n  " << problems.join("\n  ").toStdString();
  }

  // Every secret this run used, searched for in every log and file.
  void expectNoSecretLeft() {
    watch_->watchFolder(
        standinControl({{"command", "engineState"}}).value("storagePath").toString());
    const auto account = server_->account(kEmail);
    watch_->addSecret(QStringLiteral("PIN"), account->pin);
    watch_->addSecret(QStringLiteral("one-time code"), server_->options().otp);
    for (const QString& code : server_->issuedCodes())
      watch_->addSecret(QStringLiteral("authorisation code"), code);
    for (const testing::RecordedHttpRequest& request : server_->requests()) {
      const QString token = request.headers.value(QStringLiteral("token"));
      if (!token.isEmpty()) watch_->addSecret(QStringLiteral("access token"), token);
      const QString cookie = request.headers.value(QStringLiteral("cookie"));
      const qsizetype at = cookie.indexOf(QStringLiteral("IDP_SESSION="));
      if (at >= 0)
        watch_->addSecret(QStringLiteral("session cookie"),
                          cookie.mid(at + 12).section(QLatin1Char(';'), 0, 0));
    }
    const QStringList leaks = watch_->leaks();
    EXPECT_TRUE(leaks.isEmpty()) << leaks.join('\n').toStdString();
  }

  static inline testing::SecretWatch* watch_ = nullptr;
  static inline QTemporaryDir* data_ = nullptr;
  static inline FakeIdpServer* server_ = nullptr;
  static inline platform::ManualClock* clock_ = nullptr;
  static inline shell::MyWidget* root_ = nullptr;
  static inline std::vector<std::string> errors_;
};

TEST_F(IdpHostileMatrix, FirstLogin) {
  const QStringList steps = {"authorize:login", "login-form", "otp-form"};
  for (const MatrixCell& cell : testing::matrixCells(steps)) {
    SCOPED_TRACE(testing::describe(cell).toStdString());
    firstLoginCell(cell);
    if (HasFatalFailure()) return;
  }
  expectNoSecretLeft();
}

// A page that comes late on a loaded machine is still the page: the engine gives up early only
// the request the cell keeps silent. Here the first page comes later than the engine waits for a
// silent server, and the cell still ends as its answer at the one-time code says.
TEST_F(IdpHostileMatrix, AFirstPageThatComesLateIsStillThePage) {
  server_->hostile().answerLate(QStringLiteral("authorize:login"),
                                std::chrono::seconds(testing::kSilentTimeoutSeconds) + 500ms);
  firstLoginCell({QStringLiteral("otp-form"), HostileAnswer::serverError});
}

TEST_F(IdpHostileMatrix, SubsequentLogin) {
  // A first login makes the program know the customer's e-mail, which the later logins show.
  unenrolAll();
  ASSERT_TRUE(restartAndWait());
  welcomePage()->proceed();
  ASSERT_TRUE(submitLogin(true));
  ASSERT_TRUE(submitCode());
  ASSERT_TRUE(runUntil(&loggedIn));
  enrolAnna();
  const QStringList steps = {"authorize:subsequentLogin", "login-form", "otp-form"};
  for (const MatrixCell& cell : testing::matrixCells(steps)) {
    SCOPED_TRACE(testing::describe(cell).toStdString());
    clearOverlays();
    enrolAnna();
    const std::vector<Act> acts = {
        {"authorize:subsequentLogin", [] { return restartAndWait(); }},
        {"login-form", [] { return submitLogin(false); }},
        {"otp-form", [] { return submitCode(); }},
    };
    const Outcome outcome =
        runCell(cell, acts, [] { root_->appInitBloc().add(shell::RestartAppSdk{}); });
    report(cell, outcome, cell.step == QLatin1String("otp-form"));
  }
  expectNoSecretLeft();
}

TEST_F(IdpHostileMatrix, PinChangeAndDeviceRemoval0) { pinChangeAndDeviceRemoval(0); }
TEST_F(IdpHostileMatrix, PinChangeAndDeviceRemoval1) { pinChangeAndDeviceRemoval(1); }
TEST_F(IdpHostileMatrix, PinChangeAndDeviceRemoval2) { pinChangeAndDeviceRemoval(2); }
static_assert(kRemovalShards == 3, "one test above for each shard of the family");

TEST_F(IdpHostileMatrix, Logout) {
  // The logout itself is the engine's; the server's answers that follow it are the update check
  // and the first page of the next login.
  const QStringList steps = {"appsettings", "authorize:subsequentLogin"};
  for (const MatrixCell& cell : testing::matrixCells(steps)) {
    SCOPED_TRACE(testing::describe(cell).toStdString());
    toDashboard();
    if (HasFatalFailure()) return;
    const std::vector<Act> acts = {{cell.step, [] {
                                      dashboard()->pressLogout();
                                      return true;
                                    }}};
    const Outcome outcome =
        runCell(cell, acts, [] { root_->appInitBloc().add(shell::RestartAppSdk{}); });
    report(cell, outcome, false);
    // The logout never removes the account: the next login is a subsequent one.
    EXPECT_TRUE(
        testing::enrolledUsers(testing::storedState()).contains(QStringLiteral("user-anna")))
        << testing::describe(cell).toStdString();
    EXPECT_FALSE(outcome.loggedIn) << testing::describe(cell).toStdString();
  }
  expectNoSecretLeft();
}

}  // namespace
}  // namespace rododez::idp
