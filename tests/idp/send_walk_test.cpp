// The identity-provider variant's controls that send a request, in the whole program over the
// stand-in engine and the fake identity server: each sends one request per press of the customer,
// however often and in whichever way the press comes.

#include "fakes/send_walk.h"
#include "app/application.h"
#include "app/transaction_steps.h"
#include "fakes/event_loop.h"
#include "fakes/fake_idp_server.h"
#include "fakes/standin_client.h"
#include "fakes/standin_commands.h"
#include "fakes/widget_lookup.h"
#include "idp/features/home/ui/edit_users_list_bottom_sheet.h"
#include "idp/features/home/ui/idp_pages.h"
#include "idp/idp_program.h"
#include "idp/idp_screens.h"
#include "kit/buttons/wla_primary_button.h"
#include "platform/clock.h"
#include "shell/features/popup/ui/popup_views.h"
#include "shell/features/settings_sheet/menu_bottom_sheet.h"
#include "shell/features/settings_sheet/settings_menu_item.h"
#include "shell/features/splash/ui/splash_page.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_panels.h"

#include <QApplication>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <iostream>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

// A namespace of its own: its file-local names share a unit with other tests of its program.
namespace rododez::idp::send_walk {
namespace {

using testing::FakeIdpServer;
using testing::Pressable;
using testing::RecordedHttpRequest;
using testing::runUntil;
using testing::SendingControl;
using testing::standinControl;
using namespace std::chrono_literals;

constexpr auto kEmail = "anna.muster@example.com";
// Only the PIN-change case below starts from this value. The logins read the PIN from the server's
// account instead, because that case changes it.
constexpr auto kPin = "246810";

// One program, fake server and manual clock serve the whole suite, so enrolments and open screens
// carry over from one test to the next. A case therefore starts by going back to a known screen
// with `toWelcome()` or a helper built on it. The helpers are static because the `SendingControl`
// callbacks call them from lambdas that hold no fixture object.
class IdpSendWalkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new QTemporaryDir;
    // Set before the program starts, so that whatever it keeps under the XDG data directory goes
    // to the temporary one.
    qputenv("XDG_DATA_HOME", data_->path().toLocal8Bit());
    standinControl({{"command", "setAccountEngine"}, {"enabled", true}});
    standinControl({{"command", "clearScripts"}});
    server_ = new FakeIdpServer;
    // The server runs and the clock exists before the program is started, since `startIdpProgram`
    // is handed both.
    server_->start();
    clock_ = new platform::ManualClock;
    root_ = testing::startIdpProgram(*data_, *clock_, *server_);
    ASSERT_NE(root_, nullptr);
  }

  static void TearDownTestSuite() {
    // The program goes first because it was started on the server, the clock and the data
    // directory. `settle()` then runs the events its destruction left behind while those three
    // still exist.
    delete root_;
    root_ = nullptr;
    testing::settle();
    delete server_;
    delete clock_;
    delete data_;
  }

  void SetUp() override {
    ASSERT_NE(root_, nullptr);
    // Whatever an earlier test armed or scripted would otherwise answer this test's first
    // requests.
    server_->hostile().disarm();
    standinControl({{"command", "clearScripts"}});
  }
  void TearDown() override {
    // Runs after a failed assertion too: a test that stopped while an answer was held must not
    // leave it held for the next one.
    standinControl({{"command", "releaseHeld"}});
    standinControl({{"command", "clearScripts"}});
  }

  // Looked up anew at each call: a restart of the engine replaces the home page, so a pointer kept
  // across one would be stale.
  static HomePage* home() { return testing::idpHome(*root_); }
  static HeadlessV2Screen* loginForm() { return testing::idpLoginForm(*root_); }

  // Restarts the engine and waits for the new home page's welcome; nobody is enrolled.
  static bool restartToWelcome() {
    while (root_->navigator().depth() > 1) root_->navigator().pop();
    // A QPointer, because the restart destroys the old page and a plain pointer could by chance
    // equal the address of the new one. While there is no home page at all, both sides of the
    // comparison below are null and the wait goes on.
    const QPointer<HomePage> old = home();
    // The event is only queued to the bloc here, so the new page has to be waited for.
    root_->appInitBloc().add(shell::RestartAppSdk{});
    return runUntil([&] {
      IdpWelcomePage* welcome = testing::idpWelcome(*root_);
      return home() != old && welcome != nullptr && welcome->showsWelcome();
    });
  }

  // Waits for one particular page of the flow and returns null if it does not come in time. The
  // same kind of screen shows every page of a flow, so the form's id is what tells the PIN page
  // from the code page, and `isLoading` keeps out a form whose request is still running.
  static HeadlessV2Screen* waitForForm(const QString& formId) {
    HeadlessV2Screen* screen = nullptr;
    const bool shown = runUntil([&] {
      // Fetched in each round, since the screen may appear or be replaced while this waits.
      screen = loginForm();
      return screen != nullptr && !screen->driver().state().isLoading &&
             screen->driver().currentForm() && screen->driver().currentForm()->formId == formId;
    });
    testing::settle();
    return shown ? screen : nullptr;
  }

  // The one-time-code form of a first login, as the e-mail and PIN bring it.
  static HeadlessV2Screen* toCodeForm() {
    // Starts from nobody enrolled, so that the engine asks for a first login. Each failed step
    // returns null, which callers test before they touch the form.
    if (!toWelcome()) return nullptr;
    testing::idpWelcome(*root_)->proceed();
    HeadlessV2Screen* form = waitForForm(QStringLiteral("login-form"));
    if (form == nullptr) return nullptr;
    QTest::keyClicks(testing::formInput(*form, QStringLiteral("userIdentity")),
                     QString::fromLatin1(kEmail));
    // Read from the server, not from `kPin`: a PIN change made earlier in the suite is then typed
    // correctly here.
    QTest::keyClicks(testing::formInput(*form, QStringLiteral("pin")),
                     server_->account(QString::fromLatin1(kEmail))->pin);
    testing::settle();
    // If no button carries this label nothing is clicked, and the wait below ends in null.
    for (kit::WlaPrimaryButton* button : form->bottomButtons()) {
      if (button->params().label == QStringLiteral("Weiter"))
        QTest::mouseClick(button, Qt::LeftButton);
    }
    return waitForForm(QStringLiteral("otp-form"));
  }

  // The code form's resend button, once its count-down has run out.
  static QPushButton* resendButton(HeadlessV2Screen& form) {
    QPushButton* button = nullptr;
    // The count-down follows the manual clock, which stands still by itself. Each round moves it
    // on by one second, so a 30-second count-down would take about 30 rounds and hardly any real
    // time.
    testing::runUntilAdvancing(*clock_, 1s, [&] {
      button = form.findChild<QPushButton*>(QStringLiteral("OtpResendButton"));
      return button != nullptr && button->isVisible();
    });
    return button;
  }

  static int resends() { return server_->resendCount(); }

  static int heldReplies() {
    return standinControl({{"command", "engineState"}}).value("heldReplies").toInt();
  }
  // A running total over the engine's records, not a count per press. It says something only as a
  // difference between two readings, or after the records were cleared.
  static long engineSent(int eventId) { return std::ranges::count(testing::requestIds(), eventId); }
  // The requests the server took that `matches`.
  static long asked(const std::function<bool(const RecordedHttpRequest&)>& matches) {
    // Counted on a local copy, so that both ends of the range belong to one list even if another
    // request arrives meanwhile.
    const auto requests = server_->requests();
    return std::ranges::count_if(requests, matches);
  }
  // Counts submissions of a form. A resend posts the code form's id as well, so it is taken out
  // here: after one resend and one submitted code the server has two posts for "otp-form" and this
  // returns 1. Posts without inputs are left out too.
  static long posts(const QString& formId) {
    return asked([formId](const RecordedHttpRequest& r) {
      return r.method == QLatin1String("POST") &&
             r.postedForm.value("formId").toString() == formId &&
             !r.postedForm.value("formInputs").toArray().isEmpty() && !isResend(r);
    });
  }
  // True as soon as one input carries the resend flag. A level that is missing from the JSON reads
  // as an empty object and the flag then as false, so ordinary posts need no checks of their own.
  static bool isResend(const RecordedHttpRequest& r) {
    for (const auto& input : r.postedForm.value("formInputs").toArray()) {
      if (input.toObject()
              .value("attributes")
              .toObject()
              .value("resendCodeModel")
              .toObject()
              .value("resend")
              .toBool()) {
        return true;
      }
    }
    return false;
  }
  // The flows all begin with a GET of the same path, so the client id is what tells which flow was
  // opened.
  static long firstPages(const QString& scope) {
    const QString client = FakeIdpServer::clientIdFor(scope);
    return asked([client](const RecordedHttpRequest& r) {
      return r.method == QLatin1String("GET") && r.path == QLatin1String("/auth") &&
             r.query.value(QStringLiteral("client_id")) == client;
    });
  }

  // A control whose press sends a web request through the engine, its answer held by the engine.
  static SendingControl webControl(const QString& screen, const QString& name,
                                   std::function<long()> sent) {
    // Fills in how the press is counted and how its answer is held and let go. The caller adds the
    // way to the screen (`reach`) and the proof of success (`carriedOut`), then either the refusal
    // callbacks or, in `noRefusal`, the reason why there is none.
    SendingControl c;
    c.screen = screen;
    c.control = name;
    c.sent = std::move(sent);
    // Only scripts the engine's next answer as a late one, so it has to run before the press whose
    // answer is to be held.
    c.hold = [] {
      standinControl({{"command", "scriptReply"}, {"requestId", 147}, {"hostile", "late"}});
    };
    c.held = [] { return heldReplies() > 0; };
    c.release = [] { standinControl({{"command", "releaseHeld"}}); };
    return c;
  }
  static SendingControl engineControl(const QString& screen, const QString& name, int eventId) {
    // The same shape as `webControl`, for presses that go to the engine itself: the engine's own
    // records are counted instead of the server's, and it is the reply to this event id that is
    // held.
    SendingControl c;
    c.screen = screen;
    c.control = name;
    c.sent = [eventId] { return engineSent(eventId); };
    c.hold = [eventId] {
      standinControl({{"command", "scriptReply"}, {"requestId", eventId}, {"hostile", "late"}});
    };
    c.held = [] { return heldReplies() > 0; };
    c.release = [] { standinControl({{"command", "releaseHeld"}}); };
    return c;
  }

  // Nobody enrolled with the engine, the welcome page shown.
  static bool toWelcome() {
    // Answers still held come first: the removals and the restart below wait for the engine and
    // must not meet a reply script of an earlier case.
    standinControl({{"command", "releaseHeld"}});
    standinControl({{"command", "clearScripts"}});
    server_->setDenyAccess(false);
    auto repo = framework::ServiceRegistry::instance().get<bridge::SdkHandlerRepo>();
    // The engine itself is asked who is enrolled, so users left by any earlier case are found.
    // With a user left over, the restart would lead to a login and not to the welcome page.
    for (const auto& value :
         standinControl({{"command", "engineState"}}).value("users").toArray()) {
      const QJsonObject user = value.toObject();
      (void)testing::await(
          repo->removeUser(user.value("tenantId").toString(), user.value("userId").toString()));
    }
    // The home page decides what to show when the engine starts, so the removals take effect on
    // screen only after a restart.
    return restartToWelcome();
  }
  static HeadlessV2Screen* toLoginForm() {
    if (!toWelcome()) return nullptr;
    testing::idpWelcome(*root_)->proceed();
    return waitForForm(QStringLiteral("login-form"));
  }
  // Null when the form has no such button. The code form relies on this to fall back to its input
  // field.
  static kit::WlaPrimaryButton* formButton(HeadlessV2Screen& form, const QString& label) {
    for (kit::WlaPrimaryButton* button : form.bottomButtons()) {
      if (button->params().label == label) return button;
    }
    return nullptr;
  }
  static QLineEdit* pinInput(HeadlessV2Screen& form, const QString& key = QStringLiteral("pin")) {
    return testing::formInput(form, key);
  }
  static bool toDashboard() {
    HeadlessV2Screen* form = toCodeForm();
    if (form == nullptr) return false;
    // The last digit submits the form by itself, so no button is pressed here.
    QTest::keyClicks(testing::formInput(*form, QStringLiteral("otp"), "OtpInput"),
                     server_->options().otp);
    // The dashboard can exist while the login form's route still lies above it. Waiting for a
    // depth of 1 makes sure that the presses that follow reach the dashboard.
    return runUntil([] { return testing::idpDashboard(*root_) != nullptr; }) &&
           runUntil([] { return root_->navigator().depth() == 1; });
  }
  // Opens the settings sheet itself, so each call opens it anew. Null if there is no dashboard or
  // the entry does not become visible in time.
  static shell::SettingsMenuItem* menuEntry(const QString& title) {
    auto* dashboard = testing::idpDashboard(*root_);
    if (dashboard == nullptr) return nullptr;
    dashboard->openMenu();
    shell::SettingsMenuItem* found = nullptr;
    runUntil([&] {
      // A closed sheet may still wait for its deletion, so all sheets are searched and only a
      // visible entry counts.
      for (auto* menu : testing::widgetsOf<shell::MenuBottomSheet>(root_)) {
        for (auto* entry : menu->entries()) {
          if (entry->title() == title && entry->isVisible()) found = entry;
        }
      }
      return found != nullptr;
    });
    return found;
  }
  // The counterpart of `waitForForm` for flows that run in a sheet over the dashboard, where the
  // form is found through the sheet and not through the login route. The conditions are the same:
  // loaded, and the page with this id.
  static HeadlessV2Screen* sheetForm(const QString& formId) {
    HeadlessV2Screen* screen = nullptr;
    const bool shown = runUntil([&] {
      auto* dashboard = testing::idpDashboard(*root_);
      QWidget* sheet = dashboard != nullptr ? dashboard->formSheet() : nullptr;
      screen = sheet != nullptr ? sheet->findChild<HeadlessV2Screen*>() : nullptr;
      return screen != nullptr && !screen->driver().state().isLoading &&
             screen->driver().currentForm() && screen->driver().currentForm()->formId == formId;
    });
    testing::settle();
    return shown ? screen : nullptr;
  }
  // The popup a form's driver asked for, and its last button.
  static QWidget* formPopupButton(HeadlessV2Screen* form) {
    // Accepts a null form and a form without a popup, so the result of a failed wait can be passed
    // straight in and the call can be polled.
    if (form == nullptr || form->popup() == nullptr) return nullptr;
    const auto buttons = testing::widgetsOf<shell::PopupButton>(form->popup());
    return buttons.isEmpty() ? nullptr : buttons.back();
  }
  static QWidget* dialogButton(const QString& label) {
    // Searches every route, not just the top one, and skips buttons that are hidden. Null is a
    // useful answer as well: the account removal takes it as proof that its popup has closed.
    for (QWidget* route : root_->navigator().routeWidgets()) {
      for (auto* button : testing::widgetsOf<shell::PopupButton>(route)) {
        if (button->label() == label && button->isVisible()) return button;
      }
    }
    return nullptr;
  }
  static bool loginFormShown() { return waitForForm(QStringLiteral("login-form")) != nullptr; }

  // Waits until every web request the engine was handed since its records were cleared has reached
  // the server (`asked` requests it had before) and the program has taken the answers in.
  static void allAnswered(std::size_t asked) {
    // Lets the presses reach the engine before its records are read. The records must have been
    // cleared and `asked` taken just before the press: the subtraction below is unsigned, so the
    // server's list must not have become shorter since.
    testing::settle();
    const auto handed = [] {
      return static_cast<std::size_t>(std::ranges::count(testing::requestIds(), 147));
    };
    // Both sides are read again in each round, as a second request may be handed over late. With
    // 12 requests before and two handed over, the wait ends at 14, so a surplus request is seen
    // and not missed.
    EXPECT_TRUE(runUntil([&] { return server_->requests().size() - asked >= handed(); }));
    testing::settle();
  }

  // Created in `SetUpTestSuite` and deleted in `TearDownTestSuite`. They are plain pointers so
  // that the order of deletion is written out there and not left to the end of the process.
  static inline QTemporaryDir* data_ = nullptr;
  static inline FakeIdpServer* server_ = nullptr;
  static inline platform::ManualClock* clock_ = nullptr;
  static inline shell::MyWidget* root_ = nullptr;
};

// "Resend Code" pressed twice, by mouse, Return or Space, asked the server for two codes.
TEST_F(IdpSendWalkTest, ResendCodePressedTwiceSendsOneCode) {
  struct Row {
    const char* name;
    std::function<void(QPushButton*)> pressTwice;
  };
  // The three ways reach the button by different events, so each needs a row of its own. Neither
  // press of a pair moves the manual clock, so both fall at the same moment for the program.
  const Row rows[] = {
      {"by mouse",
       [](QPushButton* button) {
         QTest::mouseClick(button, Qt::LeftButton);
         QTest::mouseClick(button, Qt::LeftButton);
       }},
      {"by Return",
       [](QPushButton* button) {
         QTest::keyClick(button, Qt::Key_Return);
         QTest::keyClick(button, Qt::Key_Return);
       }},
      {"by Space",
       [](QPushButton* button) {
         QTest::keyClick(button, Qt::Key_Space);
         QTest::keyClick(button, Qt::Key_Space);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new login for each row, so that every row begins with a fresh form and its count-down run
    // out once.
    HeadlessV2Screen* form = toCodeForm();
    ASSERT_NE(form, nullptr);
    QPushButton* resend = resendButton(*form);
    ASSERT_NE(resend, nullptr);
    // Read after the login, so only what the two presses cause is counted.
    const int before = resends();
    // Cleared before the presses: `allAnswered` compares the engine's records with the server's
    // requests from this point on.
    standinControl({{"command", "clearRecords"}});
    const std::size_t asked = server_->requests().size();
    row.pressTwice(resend);
    // Without this wait the count could be read while a second request is still under way, and the
    // test would pass on a surplus it had not yet seen.
    allAnswered(asked);
    ASSERT_NE(waitForForm(QStringLiteral("otp-form")), nullptr);
    EXPECT_EQ(resends() - before, 1) << "codes sent";
  }
}

// Each block describes one control as a `SendingControl` and hands it to the walk, which presses
// it through the callbacks. The blocks share the program but not their starting point: each
// `reach` makes its own way from the welcome page, so blocks can be added or moved without regard
// to what ran before.
TEST_F(IdpSendWalkTest, EveryControlThatSendsARequestSendsOnePerPress) {
  // The state is asked for only for the round trip to the engine, and its answer is dropped. The
  // events before and after it are run, so what a press set off has had time to arrive.
  testing::SendWalk walk(*clock_, [] {
    testing::settle();
    standinControl({{"command", "engineState"}});
    testing::settle();
  });
  {
    SendingControl next = webControl("login form", "\"Weiter\", Return in the PIN field",
                                     [] { return posts(QStringLiteral("login-form")); });
    // Returns the PIN field beside the button, because Return in that field submits the form as
    // well and is to be tried too.
    const auto filled = []() -> Pressable {
      HeadlessV2Screen* form = toLoginForm();
      if (form == nullptr) return {};
      QTest::keyClicks(testing::formInput(*form, QStringLiteral("userIdentity")),
                       QString::fromLatin1(kEmail));
      QTest::keyClicks(pinInput(*form), server_->account(QString::fromLatin1(kEmail))->pin);
      testing::settle();
      return {formButton(*form, QStringLiteral("Weiter")), pinInput(*form)};
    };
    next.reach = filled;
    next.carriedOut = [] { return waitForForm(QStringLiteral("otp-form")) != nullptr; };
    // Runs on a form that `reach` has filled correctly, and swaps the PIN for a wrong one. The
    // e-mail stays, so the press still goes through and it is the server that refuses.
    next.refuse = [] {
      QLineEdit* input = pinInput(*loginForm());
      input->clear();
      QTest::keyClicks(input, QStringLiteral("000000"));
      testing::settle();
    };
    next.refused = [] { return runUntil([] { return formPopupButton(loginForm()) != nullptr; }); };
    // Closes the popup of the refusal and fills the form for a press that should succeed. It
    // returns an empty target if the popup or the form is not there.
    next.readyAgain = []() -> Pressable {
      QWidget* ok = formPopupButton(loginForm());
      if (ok == nullptr) return {};
      // The click on the popup then comes a second after the earlier press and not at the same
      // moment of the manual clock.
      clock_->advance(1s);
      QTest::mouseClick(ok, Qt::LeftButton);
      HeadlessV2Screen* form = waitForForm(QStringLiteral("login-form"));
      if (form == nullptr) return {};
      QLineEdit* input = pinInput(*form);
      // Typed keys are added to what the field holds, so a PIN left from the refused attempt would
      // spoil the new one.
      input->clear();
      QTest::keyClicks(input, server_->account(QString::fromLatin1(kEmail))->pin);
      testing::settle();
      return {formButton(*form, QStringLiteral("Weiter")), input};
    };
    walk.walk(next);
  }

  {
    // Counted as a first page and not as a post: the button submits nothing, it opens another
    // flow.
    SendingControl forgot = webControl("login form", "\"PIN vergessen?\"",
                                       [] { return firstPages(QStringLiteral("forgotPin")); });
    forgot.reach = []() -> Pressable {
      HeadlessV2Screen* form = toLoginForm();
      if (form == nullptr) return {};
      // The form's buttons take presses once its fields are filled.
      QTest::keyClicks(testing::formInput(*form, QStringLiteral("userIdentity")),
                       QString::fromLatin1(kEmail));
      QTest::keyClicks(pinInput(*form), server_->account(QString::fromLatin1(kEmail))->pin);
      testing::settle();
      return {formButton(*form, QStringLiteral("PIN vergessen?")), nullptr};
    };
    // The login form and this one come up in the same place, so only the new form's id shows that
    // the flow has changed.
    forgot.carriedOut = [] { return waitForForm(QStringLiteral("forgot-pin-form")) != nullptr; };
    forgot.noRefusal = QStringLiteral("it loads the first page of another flow");
    walk.walk(forgot);
  }

  {
    // The server keeps its own count of resends, and `posts` leaves them out on purpose.
    SendingControl resend =
        webControl("code form", "\"Resend Code\"", [] { return long{resends()}; });
    resend.reach = []() -> Pressable {
      HeadlessV2Screen* form = toCodeForm();
      if (form == nullptr) return {};
      return {resendButton(*form), nullptr};
    };
    // The same form is shown before and after a resend, so this only shows that the form is loaded
    // and usable again. Whether a code was sent is told by the count.
    resend.carriedOut = [] { return waitForForm(QStringLiteral("otp-form")) != nullptr; };
    resend.noRefusal = QStringLiteral("the server answers a resend with the code form");
    walk.walk(resend);
  }

  {
    // The code submits itself with its last digit: typed with the server's answer held, then
    // "Bestätigen" and Return in the code's field pressed while that post is on its way.
    const auto typedHeld = [](const QString& code) -> Pressable {
      HeadlessV2Screen* form = toCodeForm();
      if (form == nullptr) return {};
      // Scripted only once the code form is there. Any earlier and the answer to the e-mail and
      // PIN would be the one held, and the code form would never come.
      standinControl({{"command", "scriptReply"}, {"requestId", 147}, {"hostile", "late"}});
      QLineEdit* digits = testing::formInput(*form, QStringLiteral("otp"), "OtpInput");
      // The form shows no button of its own: the code's field is what the customer presses.
      QWidget* button = formButton(*form, QStringLiteral("Bestätigen"));
      // Taken before the code is typed, since the last digit sets off the post and the form may
      // change from then on.
      const Pressable target{button != nullptr ? button : digits, digits};
      QTest::keyClicks(digits, code);
      return target;
    };
    const QString screen = QStringLiteral("code form");
    const QString name = QStringLiteral("the code's last digit (the form has no button)");
    // One way of pressing again after the code has already gone out by itself.
    struct Again {
      const char* way;
      std::function<void(const Pressable&)> press;
    };
    // Each press comes one second later on the manual clock, so these rows are about deliberate
    // later presses, not about two at the same instant. A target that is gone is passed over.
    const auto key = [](QWidget* widget, Qt::Key pressed) {
      if (widget == nullptr) return;
      clock_->advance(1s);
      QTest::keyClick(widget, pressed);
    };
    const auto mouse = [](QWidget* widget) {
      if (widget == nullptr) return;
      clock_->advance(1s);
      QTest::mouseClick(widget, Qt::LeftButton);
    };
    const Again agains[] = {
        {"the last digit, then mouse twice",
         [&](const Pressable& p) {
           mouse(p.control);
           mouse(p.control);
         }},
        {"the last digit, then Return twice",
         [&](const Pressable& p) {
           key(p.control, Qt::Key_Return);
           key(p.control, Qt::Key_Return);
         }},
        {"the last digit, then Space twice",
         [&](const Pressable& p) {
           key(p.control, Qt::Key_Space);
           key(p.control, Qt::Key_Space);
         }},
        {"the last digit, then a click and Return in its field",
         [&](const Pressable& p) {
           mouse(p.control);
           key(p.field, Qt::Key_Return);
         }},
        {"the last digit, then Return twice in its field",
         [&](const Pressable& p) {
           key(p.field, Qt::Key_Return);
           key(p.field, Qt::Key_Return);
         }},
        {"the last digit, the answer held, a press again",
         [&](const Pressable& p) {
           // The other rows press at once after the last digit. This one waits until the answer is
           // being held, so its presses fall in the time when the server has answered and the
           // program does not know it yet.
           runUntil([] { return heldReplies() > 0; });
           testing::settle();
           mouse(p.control);
           key(p.control, Qt::Key_Return);
           key(p.field, Qt::Key_Return);
         }},
    };
    for (const Again& again : agains) {
      SCOPED_TRACE(again.way);
      // Taken before the login that `typedHeld` performs. That login posts only the login form,
      // which has another id, so it does not disturb the difference.
      const long before = posts(QStringLiteral("otp-form"));
      const Pressable target = typedHeld(server_->options().otp);
      ASSERT_FALSE(target.control.isNull());
      // Kept as QPointers, which turn null if the form is destroyed between two presses. The press
      // helpers then skip the target.
      const QPointer<QWidget> control = target.control;
      const QPointer<QWidget> field = target.field;
      again.press(Pressable{control, field});
      // The answer must really be held before it is released: a release that came too early would
      // find nothing to let go.
      EXPECT_TRUE(runUntil([] { return heldReplies() > 0; }));
      standinControl({{"command", "releaseHeld"}});
      EXPECT_TRUE(runUntil([] { return testing::idpDashboard(*root_) != nullptr; }));
      testing::settle();
      // One more round trip to the engine before counting, so that a late second post would be
      // part of the total.
      standinControl({{"command", "engineState"}});
      const long total = posts(QStringLiteral("otp-form")) - before;
      EXPECT_EQ(total, 1) << "codes posted";
      // These rows are pressed here and not by the walk, so their results are added to its table
      // by hand.
      walk.note(screen, name, QString::fromLatin1(again.way), QString::number(total));
    }
    // Has no `reach`, because typing the code already is the press. The rows above cover the
    // repeated presses, and only the part after a refusal is left to the walk.
    SendingControl code =
        webControl(screen, name, [] { return posts(QStringLiteral("otp-form")); });
    // Types a wrong code, waits until its answer is held and lets it go, so the refusal arrives
    // after a delay. The assertions leave only this lambda, not the test.
    code.pressRefused = [typedHeld] {
      ASSERT_FALSE(typedHeld(QStringLiteral("999999")).control.isNull());
      ASSERT_TRUE(runUntil([] { return heldReplies() > 0; }));
      standinControl({{"command", "releaseHeld"}});
    };
    code.refused = [] { return runUntil([] { return formPopupButton(loginForm()) != nullptr; }); };
    // Typing the right code at the end sends it, so the press has already happened when this
    // returns. The field stands in for both targets, as the form has no button.
    code.readyAgain = []() -> Pressable {
      QWidget* ok = formPopupButton(loginForm());
      if (ok == nullptr) return {};
      clock_->advance(1s);
      QTest::mouseClick(ok, Qt::LeftButton);
      HeadlessV2Screen* form = waitForForm(QStringLiteral("otp-form"));
      if (form == nullptr) return {};
      QLineEdit* digits = testing::formInput(*form, QStringLiteral("otp"), "OtpInput");
      digits->clear();
      QTest::keyClicks(digits, server_->options().otp);
      return {digits, digits};
    };
    code.carriedOut = [] {
      return runUntil([] { return testing::idpDashboard(*root_) != nullptr; });
    };
    walk.afterRefusal(code);
  }

  // Both parts are needed: the bloc's state changes before the login form has loaded, and only the
  // shown form proves that the customer can go on.
  const auto loggedOut = [] {
    return runUntil([] {
             return std::holds_alternative<shell::LoginRequired>(root_->appInitBloc().state());
           }) &&
           loginFormShown();
  };
  {
    // The form's own way back to the program: the engine restarts and the home page decides anew.
    static QPointer<HomePage> before;
    // A welcome page alone would prove nothing, as one may have been there before the press. It
    // has to belong to a home page other than `before`, which each `reach` below sets. `before` is
    // static, so the lambdas can use it without capturing it.
    const auto homeAgain = [] {
      return runUntil([] {
        IdpWelcomePage* welcome = testing::idpWelcome(*root_);
        return home() != nullptr && home() != before && welcome != nullptr &&
               welcome->showsWelcome();
      });
    };
    SendingControl other =
        engineControl("login form", "\"Anderes Konto\" (subsequentLogin: a restart)", 47);
    other.reach = [] {
      // The offer is switched on only while this form loads, so the forms of the other cases do
      // not show the extra button.
      server_->setOfferSubsequentLogin(true);
      HeadlessV2Screen* form = toLoginForm();
      server_->setOfferSubsequentLogin(false);
      // Taken after the form was reached, because `toWelcome()` restarts the engine itself and
      // replaces the home page on the way.
      before = home();
      if (form == nullptr) return Pressable{};
      // The form's buttons take presses once its fields are filled.
      QTest::keyClicks(testing::formInput(*form, QStringLiteral("userIdentity")),
                       QString::fromLatin1(kEmail));
      QTest::keyClicks(pinInput(*form), server_->account(QString::fromLatin1(kEmail))->pin);
      testing::settle();
      return Pressable{formButton(*form, QStringLiteral("Anderes Konto")), nullptr};
    };
    other.carriedOut = homeAgain;
    other.noRefusal = QStringLiteral("the engine's restart has none");
    walk.walk(other);

    // A restart the engine refused leaves the splash page with the reason, Retry and Close.
    const auto failedRestart = [] {
      standinControl({{"command", "scriptReply"}, {"requestId", 47}, {"error", "engine refused"}});
    };
    // Looks at the current route only, and at the visible panel: the splash page also appears
    // during an ordinary start, where its failure panel does not show.
    const auto retryShown = [] {
      return runUntil([] {
        auto* splash = dynamic_cast<shell::SplashPage*>(root_->navigator().currentWidget());
        return splash != nullptr && splash->startFailurePanel()->isVisible();
      });
    };
    // Looked up at each call, since a further failed restart may bring a new splash page.
    const auto retryButton = [] {
      auto* splash = dynamic_cast<shell::SplashPage*>(root_->navigator().currentWidget());
      return Pressable{splash == nullptr
                           ? nullptr
                           : splash->findChild<QWidget*>(QStringLiteral("startFailureRetry")),
                       nullptr};
    };
    SendingControl retry =
        engineControl("start failure (a restart refused)", "Retry (a restart)", 47);
    retry.reach = [=] {
      if (!toWelcome()) return Pressable{};
      // Scripted after `toWelcome()`, whose own restart has to succeed, and before the restart
      // that is meant to fail.
      failedRestart();
      root_->appInitBloc().add(shell::RestartAppSdk{});
      if (!retryShown()) return Pressable{};
      // No earlier home page has to be told apart here, so whichever one follows the retry counts
      // as new.
      before = nullptr;
      return retryButton();
    };
    retry.carriedOut = homeAgain;
    // The same script as in `reach`: the retry is itself a restart, so refusing it leads back to
    // the same panel with the same button.
    retry.refuse = failedRestart;
    retry.refused = retryShown;
    retry.readyAgain = retryButton;
    walk.walk(retry);

    SendingControl back =
        engineControl("login form of an added account", "back arrow (a restart)", 47);
    back.reach = [] {
      if (!toWelcome()) return Pressable{};
      // Opens the login form for a further account, which has a back arrow to the program.
      root_->appInitBloc().add(shell::ActivateNewUser{});
      HeadlessV2Screen* form = waitForForm(QStringLiteral("login-form"));
      // Noted once the form is up, so that the page the back arrow brings can be told from the one
      // there now.
      before = home();
      return Pressable{
          form == nullptr ? nullptr : form->findChild<QWidget*>(QStringLiteral("LogoBackArrow")),
          nullptr};
    };
    back.carriedOut = homeAgain;
    back.noRefusal = QStringLiteral("the engine's restart has none");
    walk.walk(back);
  }

  {
    SendingControl logout = engineControl("dashboard", "logout icon", 202);
    logout.reach = []() -> Pressable {
      if (!toDashboard()) return {};
      return {testing::idpDashboard(*root_)->findChild<QWidget*>(QStringLiteral("LogoutIcon")),
              nullptr};
    };
    logout.carriedOut = loggedOut;
    logout.noRefusal = QStringLiteral("a refused logout restarts all the same");
    walk.walk(logout);
  }
  {
    SendingControl logout = engineControl("settings sheet", "\"Logout\"", 202);
    logout.reach = []() -> Pressable {
      // The entry itself is not used. Asking for it opens the settings sheet and waits until its
      // entries are visible.
      if (!toDashboard() || menuEntry(shell::MenuBottomSheet::changePinLabel()) == nullptr)
        return {};
      // The last sheet found is taken, as a closed one may still wait for its deletion.
      auto* menu = testing::widgetsOf<shell::MenuBottomSheet>(root_).back();
      return {reinterpret_cast<QWidget*>(menu->logoutButton()), nullptr};
    };
    logout.carriedOut = loggedOut;
    logout.noRefusal = QStringLiteral("a refused logout restarts all the same");
    walk.walk(logout);
  }

  // Both entries do the same thing, opening the first page of a flow in a sheet, and differ only
  // in label, client and the form that comes back.
  for (const bool changing : {true, false}) {
    const QString label =
        changing ? shell::MenuBottomSheet::changePinLabel() : QStringLiteral("Remove device");
    const QString scope = changing ? QStringLiteral("changePin") : QStringLiteral("removeDevice");
    const QString formId =
        changing ? QStringLiteral("change-pin-form") : QStringLiteral("remove-device-form");
    SendingControl entry = webControl("settings sheet", QStringLiteral("\"") + label + "\"",
                                      [scope] { return firstPages(scope); });
    entry.reach = [label]() -> Pressable {
      if (!toDashboard()) return {};
      return {menuEntry(label), nullptr};
    };
    entry.carriedOut = [formId] { return sheetForm(formId) != nullptr; };
    entry.noRefusal = QStringLiteral("it loads the first page of its flow");
    walk.walk(entry);
  }
  {
    // The PIN valid at the moment. The callbacks hold it by reference, so it must outlive the
    // walk, which ends within this block.
    QString current = QString::fromLatin1(kPin);
    const QString changed = QStringLiteral("975310");
    SendingControl change =
        webControl("PIN change sheet", "\"PIN ändern\", Return in the confirmation",
                   [] { return posts(QStringLiteral("change-pin-form")); });
    // Fills the three fields by key. The new PIN goes into the confirmation as well, so the form
    // is consistent and whether it is accepted depends on the current PIN alone.
    const auto filled = [](const QString& from, const QString& to) -> Pressable {
      HeadlessV2Screen* form = sheetForm(QStringLiteral("change-pin-form"));
      if (form == nullptr) return {};
      for (const auto& [key, value] :
           {std::pair{QStringLiteral("currentPin"), from}, std::pair{QStringLiteral("newPin"), to},
            std::pair{QStringLiteral("confirmPin"), to}}) {
        QLineEdit* input = testing::formInput(*form, key);
        if (input == nullptr) return {};
        // The fields may still hold what a refused attempt left in them.
        input->clear();
        QTest::keyClicks(input, value);
      }
      testing::settle();
      return {formButton(*form, QStringLiteral("PIN ändern")),
              testing::formInput(*form, QStringLiteral("confirmPin"))};
    };
    change.reach = [&current, changed, filled]() -> Pressable {
      if (!toDashboard()) return {};
      QWidget* entry = menuEntry(shell::MenuBottomSheet::changePinLabel());
      if (entry == nullptr) return {};
      clock_->advance(1s);
      QTest::mouseClick(entry, Qt::LeftButton);
      // The two PINs take turns: the first change goes from `kPin` to `changed`, the next one back
      // again. A case that runs many times therefore never asks for the PIN that is already set.
      return filled(current, current == changed ? QString::fromLatin1(kPin) : changed);
    };
    change.carriedOut = [&current] {
      const bool success = runUntil([] { return dialogButton(QStringLiteral("OK")) != nullptr; });
      // Taken from the server and not assumed, so the next round types the PIN that is really in
      // force.
      if (success) current = server_->account(QString::fromLatin1(kEmail))->pin;
      return success;
    };
    // The current PIN is the wrong one here while the new one is confirmed correctly, so the form
    // can be sent and the refusal comes from the server.
    change.refuse = [filled] { (void)filled(QStringLiteral("111111"), QStringLiteral("975310")); };
    change.refused = [] {
      return runUntil(
          [] { return formPopupButton(sheetForm(QStringLiteral("change-pin-form"))) != nullptr; });
    };
    // Fills in all three fields again, since `refuse` had overwritten the correct values.
    change.readyAgain = [&current, changed, filled]() -> Pressable {
      QWidget* ok = formPopupButton(sheetForm(QStringLiteral("change-pin-form")));
      if (ok == nullptr) return {};
      clock_->advance(1s);
      QTest::mouseClick(ok, Qt::LeftButton);
      return filled(current, current == changed ? QString::fromLatin1(kPin) : changed);
    };
    walk.walk(change);
  }

  {
    SendingControl remove = webControl("device removal sheet", "\"Entfernen\"",
                                       [] { return posts(QStringLiteral("remove-device-form")); });
    remove.reach = []() -> Pressable {
      if (!toDashboard()) return {};
      // Opens the sheet directly: the menu entry that leads to it has its own case above, and its
      // request is not to be counted here.
      testing::idpDashboard(*root_)->removeDevice();
      HeadlessV2Screen* form = sheetForm(QStringLiteral("remove-device-form"));
      if (form == nullptr) return {};
      return {formButton(*form, QStringLiteral("Entfernen")), nullptr};
    };
    // With its only device removed the account is no longer enrolled, so the program falls back to
    // the welcome page.
    remove.carriedOut = [] {
      return runUntil([] {
        IdpWelcomePage* welcome = testing::idpWelcome(*root_);
        return welcome != nullptr && welcome->showsWelcome();
      });
    };
    remove.noRefusal = QStringLiteral("a removal the server refuses ends its flow and its sheet");
    walk.walk(remove);
  }

  {
    // An account enrolled with the engine, removed from the login form's list of accounts.
    // The sheet shown now: one of an earlier cell may wait for its deletion.
    const auto sheet = []() -> EditUsersListBottomSheet* {
      for (auto* shown : root_->findChildren<EditUsersListBottomSheet*>()) {
        if (shown->isVisible()) return shown;
      }
      return nullptr;
    };
    // Asks for the removal of the first account, the only one enrolled, and waits for the popup's
    // button. It serves both the first attempt and the one after a refusal.
    const auto confirmation = [sheet]() -> Pressable {
      EditUsersListBottomSheet* shown = sheet();
      if (shown == nullptr) return {};
      shown->requestRemoval(0);
      QWidget* button = nullptr;
      runUntil([&] {
        button = dialogButton(QStringLiteral("Remove"));
        return button != nullptr;
      });
      return {button, nullptr};
    };
    SendingControl remove =
        engineControl("list of accounts", "\"Remove\" in \"Remove Account?\"", 11);
    remove.reach = [sheet, confirmation]() -> Pressable {
      if (!toWelcome()) return {};
      standinControl({{"command", "setActivationCode"}, {"code", "ACT-3"}});
      auto repo = framework::ServiceRegistry::instance().get<bridge::SdkHandlerRepo>();
      // Enrols an account straight through the engine, without the forms. It is unknown to the
      // home page until the restart below, which then leads to the login form and not to the
      // welcome page.
      if (!testing::await(
               repo->activateWithPinFlow("ACT-3", true, "135790", "skelmar", "user-anna"))
               .has_value()) {
        return {};
      }
      root_->appInitBloc().add(shell::RestartAppSdk{});
      HeadlessV2Screen* form = waitForForm(QStringLiteral("login-form"));
      // The callback may be empty, so it is tested before the next line calls it.
      if (form == nullptr || !form->driver().onRemoveUserTap()) return {};
      form->driver().onRemoveUserTap()();
      if (!runUntil([&] { return sheet() != nullptr; })) return {};
      return confirmation();
    };
    remove.carriedOut = [] {
      return runUntil([] {
        IdpWelcomePage* welcome = testing::idpWelcome(*root_);
        return welcome != nullptr && welcome->showsWelcome();
      });
    };
    remove.refuse = [] {
      standinControl({{"command", "scriptReply"}, {"requestId", 11}, {"error", "refused"}});
    };
    remove.refused = [sheet] {
      // The engine's error leaves the list as it was and restarts nothing.
      for (int i = 0; i < 3; ++i) {
        // That nothing happens cannot be waited for. Three round trips give a wrong restart or a
        // changed list the time to show before the state is checked.
        standinControl({{"command", "engineState"}});
        testing::settle();
      }
      // The list must still be open with its one account, and the popup must have closed.
      return sheet() != nullptr && sheet()->users().size() == 1 &&
             dialogButton(QStringLiteral("Remove")) == nullptr;
    };
    remove.readyAgain = confirmation;
    walk.walk(remove);
  }

  // Accepting and declining send the same event id, so the two are walked apart to show that each
  // button sends one answer.
  for (const bool accepting : {true, false}) {
    SendingControl answer =
        engineControl("payment on the dashboard", accepting ? "accept" : "decline", 16);
    answer.reach = [accepting]() -> Pressable {
      if (!toDashboard()) return {};
      auto* listener = transactions::TransactionListener::of(&root_->navigator());
      // The payment is posted only after the transaction bloc has opened, which takes time on the
      // manual clock. It moves in steps of 10 ms here.
      if (listener == nullptr ||
          !testing::runUntilAdvancing(*clock_, 10ms, [&] { return listener->tmsBloc().isOpen(); }))
        return {};
      standinControl({{"command", "postBanner"},
                      {"bannerType", 2},
                      {"text", testing::kPaymentText},
                      {"timeout", 60}});
      // The new payment's panel, its buttons ready for an answer.
      kit::WlaPrimaryButton* button = nullptr;
      // Noted after the payment was posted, as the reference from which the clock is moved on in
      // the loop below.
      const platform::Clock::TimePoint postedAt = clock_->now();
      runUntil([&] {
        testing::moveToNextStart(*clock_, listener->tmsBloc(), postedAt);
        QWidget* panel = listener->currentPanel();
        kit::WlaPrimaryButton* accept = nullptr;
        kit::WlaPrimaryButton* decline = nullptr;
        // A payment can come up in either of two panels, each with its own buttons. In a round
        // where neither is shown, both pointers stay null and the wait goes on.
        if (auto* sheet = dynamic_cast<transactions::TransactionDetailsPanel*>(panel)) {
          accept = sheet->acceptButton();
          decline = sheet->declineButton();
        } else if (auto* token = dynamic_cast<transactions::TransactionTokenPanel*>(panel)) {
          accept = token->acceptButton();
          decline = token->declineButton();
        }
        button = accepting ? accept : decline;
        // A visible button may still be disabled, and a press on it would send nothing.
        return button != nullptr && button->isVisible() && !button->isDisabled();
      });
      return {button, nullptr};
    };
    answer.carriedOut = [] {
      // The engine took the answer and ended the payment.
      return runUntil([] {
        // Asks the engine and not the screen: a panel that has closed does not prove that the
        // answer arrived.
        return standinControl({{"command", "engineState"}}).value("openTransaction").isNull();
      });
    };
    answer.noRefusal = QStringLiteral("a payment takes one answer");
    walk.walk(answer);
  }

  // Printed last, so the table holds the rows noted by hand as well as those of the walk.
  walk.print("identity-provider variant");
}

}  // namespace
}  // namespace rododez::idp::send_walk
