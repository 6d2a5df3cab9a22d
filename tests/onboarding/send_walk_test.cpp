// The onboarding's controls that send a request, in the whole program over the stand-in engine and
// the fake onboarding server: each sends one request per press of the customer, however often and
// in whichever way the press comes, and after the server refused one the next press reaches the
// step the server expects.

#include "fakes/send_walk.h"
#include "account/features/activation/ui/activation_page.h"
#include "account/features/set_new_pin/ui/set_new_pin_page.h"
#include "app/application.h"
#include "fakes/event_loop.h"
#include "fakes/fake_onboarding_server.h"
#include "fakes/onboarding_program.h"
#include "fakes/program_start.h"
#include "fakes/standin_client.h"
#include "fakes/standin_commands.h"
#include "fakes/widget_lookup.h"
#include "kit/inputs/wla_secure_text_field.h"
#include "l10n/generated/l10n.h"
#include "onboarding/trellu/state_management/trellu_bloc.h"
#include "onboarding/trellu/ui/trellu_page.h"
#include "onboarding/trellu/ui/trellu_pages.h"
#include "onboarding/trellu/ui/trellu_widgets.h"
#include "platform/clock.h"
#include "shell/features/loading_indicator/services/loading_indicator_service.h"
#include "shell/features/popup/ui/popup_views.h"
#include "shell/route/app_router.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <iostream>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

// A namespace of its own: its file-local names share a unit with other tests of its program.
namespace rododez::onboarding::send_walk {
namespace {

using rododez::testing::FakeOnboardingServer;
using rododez::testing::Pressable;
using rododez::testing::runUntil;
using rododez::testing::SendingControl;
using rododez::testing::settleProgram;
using rododez::testing::standinControl;
using rododez::testing::widgetOf;
using namespace std::chrono_literals;

int heldReplies() {
  return standinControl({{"command", "engineState"}}).value("heldReplies").toInt();
}

// Counts the onboarding's error dialogs that come on the route stack while it lives.
class ErrorWatch {
 public:
  // Dialogs are looked for at each change of the stack, not at construction. One that is already
  // open would be counted at the next change, so create the watch when none is open.
  explicit ErrorWatch(framework::Navigator& navigator) : navigator_(&navigator) {
    connection_ = QObject::connect(navigator_, &framework::Navigator::stackChanged, navigator_,
                                   [this] { look(); });
  }
  // The connection's lambda holds this object's address while the navigator lives on, so it must
  // be cut here or the next stack change would call into a dead object.
  ~ErrorWatch() { QObject::disconnect(connection_); }
  // A copy would share the connection, and its destructor would end the counting of the original.
  ErrorWatch(const ErrorWatch&) = delete;
  ErrorWatch& operator=(const ErrorWatch&) = delete;

  // Dialogs that have closed again still count, so an error that flashed by is not lost.
  [[nodiscard]] qsizetype shown() const { return seen_.size(); }

 private:
  void look() {
    // The whole stack is searched, since another route may lie above the dialog.
    for (QWidget* route : navigator_->routeWidgets()) {
      for (auto* popup : rododez::testing::widgetsOf<TrelluSingleButtonPopup>(route)) {
        // The set keeps one entry per address, so a dialog that stays open through several stack
        // changes counts once.
        seen_.insert(popup);
      }
    }
  }
  framework::Navigator* navigator_;
  QMetaObject::Connection connection_;
  // The addresses are compared and not dereferenced, so they may outlast their dialogs.
  QSet<const void*> seen_;
};

// The tests share one running program, server and clock, which are started once for the suite.
// Requests therefore add up from test to test, and a test must compare counts before and after a
// press instead of expecting absolute numbers.
class OnboardingSendWalkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new QTemporaryDir;
    server_ = new FakeOnboardingServer;
    clock_ = new platform::ManualClock;
    root_ = rododez::testing::startProgram(*data_, clock_);
    ASSERT_NE(root_, nullptr);
    // The walk names its controls by their German labels, so the language is fixed instead of
    // following the machine's.
    l10n::S::load(l10n::AppLocale(QStringLiteral("de")));
    // The callback notes the state machine it is handed. It is held weakly, so the tests do not
    // keep a finished run alive.
    ASSERT_TRUE(rododez::testing::openOnboardingProgram(
        *root_, *clock_, *server_,
        [](const auto& bloc, const auto&) { run_ = std::weak_ptr<TrelluBloc>(bloc); }));
  }
  static void TearDownTestSuite() {
    // The program goes first and its pending events are worked off before the server it talks to
    // is deleted.
    delete root_;
    settleProgram();
    delete server_;
  }
  void SetUp() override {
    // If the suite's start failed, each test stops here, before its body would dereference the
    // missing root.
    ASSERT_NE(root_, nullptr);
    server_->setSwitches({});
    standinControl({{"command", "clearScripts"}});
  }
  void TearDown() override {
    // An answer still held when a test stops early would leave the program waiting into the next
    // test.
    standinControl({{"command", "releaseHeld"}});
    standinControl({{"command", "clearScripts"}});
  }

  static framework::Navigator& navigator() { return root_->navigator(); }
  static QWidget* top() { return navigator().currentWidget(); }
  // Searches the whole stack, because a popup or loading dialog may lie above the onboarding page;
  // null when no run is open.
  static TrelluPage* onboardingPage() {
    for (QWidget* route : navigator().routeWidgets()) {
      if (auto* page = dynamic_cast<TrelluPage*>(route)) return page;
    }
    return nullptr;
  }
  // Looks the name up afresh in the page shown now. Several pages have an "input" and a
  // "mainButton", so a result kept across a page change may belong to the page that went.
  static QWidget* named(const char* name) {
    auto* page = onboardingPage();
    return page == nullptr || page->currentPage() == nullptr
               ? nullptr
               : page->currentPage()->findChild<QWidget*>(QString::fromLatin1(name));
  }
  template <typename P>
  static P* shown() {
    auto* page = onboardingPage();
    return page == nullptr ? nullptr : dynamic_cast<P*>(page->currentPage());
  }
  static bool loadingShown() {
    for (QWidget* route : navigator().routeWidgets()) {
      if (shell::LoadingIndicatorService::isLoadingDialog(route)) return true;
    }
    return false;
  }
  // The onboarding's error popup, when one is open.
  static TrelluSingleButtonPopup* errorPopup() {
    auto* page = onboardingPage();
    return page == nullptr ? nullptr : page->openPopup();
  }
  static bool errorShown() { return errorPopup() != nullptr; }
  static void closeError() {
    TrelluSingleButtonPopup* popup = errorPopup();
    ASSERT_NE(popup, nullptr);
    tap(rododez::testing::widgetOf<TrelluPopupButton>(popup));
  }
  // A page is shown and no request of it is on its way.
  static bool idle() {
    // Events are worked off first, so the overlay is judged by the present state and not by one
    // about to change.
    settleProgram();
    auto* page = onboardingPage();
    return page != nullptr && page->currentPage() != nullptr &&
           (page->loadingOverlay() == nullptr || !page->loadingOverlay()->isVisible());
  }
  static void tap(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    // The clock is manual: without this step a tap soon after another would fall into the button's
    // tap lock and be ignored.
    clock_->advance(1s);
    QTest::mouseClick(widget, Qt::LeftButton);
    settleProgram();
  }
  // A click past the button's tap lock, at once after whatever came before it.
  static void click(const QPointer<QWidget>& widget) {
    // The guarded pointer turns null when the page deletes its button, so such a press is reported
    // as a failure and not sent to a dead widget.
    ASSERT_FALSE(widget.isNull());
    clock_->advance(1s);
    // Nothing is settled afterwards, unlike in tap(), so that a second press can follow before the
    // program has worked off the first.
    QTest::mouseClick(widget, Qt::LeftButton);
  }
  static void returnIn(const QPointer<QWidget>& field) {
    ASSERT_FALSE(field.isNull());
    QTest::keyClick(field, Qt::Key_Return);
  }

  // The requests the server took at a step (the path's last part).
  static long at(const QString& step) {
    const auto received = server_->received();
    // Compares the last part of the path exactly: /onboarding/t1/pin counts for "pin" and not for
    // "in". The count is a running total, so callers subtract an earlier one.
    return std::ranges::count_if(received, [&](const FakeOnboardingServer::Received& request) {
      return request.path.section(QLatin1Char('/'), -1) == step;
    });
  }
  // Waits until every web request the engine was handed since its records were cleared has
  // reached the server (`asked` requests it had before) and the program has taken the answers in.
  static void allAnswered(qsizetype asked) {
    // Settling first lets a press that is still queued reach the engine, so that its request is
    // already among those waited for.
    settleProgram();
    const auto handed = [] {
      return static_cast<qsizetype>(std::ranges::count(rododez::testing::requestIds(), 147));
    };
    // With 12 requests before the press and 2 handed to the engine since, this waits for the
    // server's 14th. The engine's records must be cleared at the moment `asked` is taken, or the
    // two sides count from different points.
    EXPECT_TRUE(runUntil([&] { return server_->received().size() - asked >= handed(); }));
    settleProgram();
  }

  // The onboarding's first page, from a fresh activation screen.
  static bool toUsernamePage() {
    // Nothing of an earlier run stays: its dialog is closed, its routes replaced.
    for (int i = 0; i < 5 && errorShown(); ++i) closeError();
    // A loading dialog left from an earlier run would otherwise be mistaken for the new run's.
    if (!runUntil([] { return !errorShown() && !loadingShown(); })) return false;
    framework::ServiceRegistry::instance().get<shell::AppRouter>()->replaceAll(
        {account::ActivationRoute()});
    settleProgram();
    auto* activation = dynamic_cast<account::ActivationPage*>(top());
    if (activation == nullptr) return false;
    // The link is clicked past any tap lock that an earlier press has left.
    clock_->advance(1s);
    QTest::mouseClick(activation->getActivationCodeLink(), Qt::LeftButton);
    // The form can be there while the loading dialog still covers it, so both are checked before
    // anything is typed.
    return runUntil([] { return shown<FormPage>() != nullptr && !loadingShown() && idle(); });
  }
  static bool toPinPage() {
    if (!toUsernamePage()) return false;
    QTest::keyClicks(named("input"), QStringLiteral("newbie"));
    QTest::keyClick(named("input"), Qt::Key_Return);
    // The user name page has an input of the same name, so the field's type, not its presence,
    // shows that the PIN page has come.
    return runUntil(
        [] { return dynamic_cast<kit::WlaSecureTextField*>(named("input")) != nullptr && idle(); });
  }
  static bool toDevicePage() {
    if (!toPinPage()) return false;
    QTest::keyClicks(named("input"), QStringLiteral("4711"));
    QTest::keyClick(named("input"), Qt::Key_Return);
    return runUntil([] { return shown<DevicePage>() != nullptr && idle(); });
  }
  static QWidget* deviceEntry(int index) {
    auto* page = onboardingPage();
    if (page == nullptr || page->currentPage() == nullptr) return nullptr;
    // Entry 0 is a device, 1 the card and 2 the letter. An index past the end gives null, which
    // tap() and click() report.
    return page->currentPage()->findChildren<QWidget*>(QStringLiteral("deviceEntry")).value(index);
  }
  static bool toCardPage() {
    if (!toDevicePage()) return false;
    tap(deviceEntry(1));
    if (!runUntil([] { return shown<CardPage>() != nullptr && idle(); })) return false;
    // The number is typed but not sent: the press is left to the caller, whose subject it is.
    QTest::keyClicks(named("input"), QStringLiteral("123456789"));
    return true;
  }
  static bool toNoncePage() {
    // The first status check brings the nonce page.
    FakeOnboardingServer::Switches switches = server_->switches();
    // Changes one switch in a copy, so a setting the caller made before, such as an error at a
    // step, stays in force.
    switches.pollsBeforeNonce = 1;
    server_->setSwitches(switches);
    if (!toDevicePage()) return false;
    tap(deviceEntry(0));
    if (!runUntil([] { return shown<VerifiyWaitingPage>() != nullptr && idle(); })) return false;
    // Each status check the polling sends comes one interval on; the server answers the nonce
    // page once it was asked often enough.
    const auto nonceShown = [] {
      // The waiting page is not a form, so asking for both the input and the form page tells the
      // nonce page from it.
      return named("input") != nullptr && shown<FormPage>() != nullptr && idle();
    };
    // Ten checks bound the loop, so a server that does not bring the page fails the wait below
    // instead of hanging the test.
    for (int check = 0; check < 10 && !nonceShown(); ++check) {
      // The count is taken before the clock moves, so the wait below sees this interval's check
      // and not an earlier one.
      const long checks = at(QStringLiteral("status"));
      clock_->advance(TrelluBloc::kPollInterval);
      if (!runUntil([&] { return at(QStringLiteral("status")) > checks; })) return false;
      // The check's answer taken in.
      if (!runUntil([] {
            // A state machine that has gone counts as not ready, so the wait fails instead of
            // reading through a null pointer.
            const auto bloc = run_.lock();
            return bloc && !bloc->isCheckingStatus();
          })) {
        return false;
      }
      settleProgram();
    }
    if (!runUntil(nonceShown)) return false;
    // Asks the server for the code it expects, so the test holds no copy that could drift from it.
    QTest::keyClicks(named("input"), server_->switches().expectedNonce);
    return true;
  }
  // The flow handed the code back: set-new-PIN lies on the activation screen.
  static bool handedBack() {
    return runUntil([] {
      // Settles in each round of the wait, since the route change that brings the page may itself
      // still be queued.
      settleProgram();
      return dynamic_cast<account::SetNewPinPage*>(top()) != nullptr;
    });
  }

  static inline QTemporaryDir* data_ = nullptr;
  static inline FakeOnboardingServer* server_ = nullptr;
  static inline std::weak_ptr<TrelluBloc> run_;  // the state machine of the latest run
  static inline platform::ManualClock* clock_ = nullptr;
  static inline shell::MyWidget* root_ = nullptr;
};

// A second press that came while the first one's request was on its way sent the step twice; the
// server refused the second, and its error dialog stayed although the flow went on.
TEST_F(OnboardingSendWalkTest, APressThatCameAgainSendsNothingMore) {
  // One control and one way of pressing it twice. `reach` brings up the page, and the counts start
  // after it, so the steps are what the press itself posts: on the PIN page both the user name and
  // the PIN, on the card page both the choice and the number.
  struct Row {
    const char* name;
    std::function<bool()> reach;
    std::function<void()> pressTwice;
    QStringList steps;  // the steps the press posts to, each once
    std::function<bool()> wentOn;
  };
  const auto mainButton = [] { return named("mainButton"); };
  const auto input = [] { return named("input"); };
  const Row rows[] = {
      {"PIN page: Continue pressed twice",
       toPinPage,
       [&] {
         QTest::keyClicks(input(), QStringLiteral("4711"));
         // The button is looked up once, so the second click hits the same widget even if the
         // first has already changed the page.
         const QPointer<QWidget> button = mainButton();
         click(button);
         click(button);
       },
       {"username", "pin"},
       [] { return runUntil([] { return shown<DevicePage>() != nullptr && idle(); }); }},
      {"PIN page: Continue pressed again while the first answer is held",
       toPinPage,
       [&] {
         QTest::keyClicks(input(), QStringLiteral("4711"));
         const QPointer<QWidget> button = mainButton();
         // Must be set before the click: it makes the engine hold back the answer to the next web
         // request, which keeps the first press unanswered while the later ones come.
         standinControl({{"command", "scriptReply"}, {"requestId", 147}, {"hostile", "late"}});
         click(button);
         // Without this wait the second press could come before the first request is out, and the
         // row would repeat the one above.
         ASSERT_TRUE(runUntil([] { return heldReplies() > 0; }));
         settleProgram();
         // The old button may have been deleted or rebuilt while loading, so it is pressed if it
         // still lives, and then whichever button the page shows now.
         if (!button.isNull()) click(button);
         if (named("mainButton") != nullptr) click(named("mainButton"));
         settleProgram();
         // The held answer must be let go, or the flow would never reach the device page that the
         // row waits for.
         standinControl({{"command", "releaseHeld"}});
       },
       {"username", "pin"},
       [] { return runUntil([] { return shown<DevicePage>() != nullptr && idle(); }); }},
      {"PIN page: a click on Continue, then Return in the input",
       toPinPage,
       [&] {
         QTest::keyClicks(input(), QStringLiteral("4711"));
         // The field is fetched before the click, because afterwards the page may already show
         // another input or none.
         const QPointer<QWidget> field = input();
         click(mainButton());
         returnIn(field);
       },
       {"username", "pin"},
       [] { return runUntil([] { return shown<DevicePage>() != nullptr && idle(); }); }},
      {"PIN page: Return twice in the input",
       toPinPage,
       [&] {
         QTest::keyClicks(input(), QStringLiteral("4711"));
         const QPointer<QWidget> field = input();
         returnIn(field);
         returnIn(field);
       },
       {"username", "pin"},
       [] { return runUntil([] { return shown<DevicePage>() != nullptr && idle(); }); }},
      {"device page: the device row tapped twice",
       toDevicePage,
       [&] {
         // A tap on the row sends its request with no button in between, so the row itself has to
         // withstand the second press.
         const QPointer<QWidget> row = deviceEntry(0);
         click(row);
         click(row);
       },
       {"choose", "trigger"},
       [] { return runUntil([] { return shown<VerifiyWaitingPage>() != nullptr && idle(); }); }},
      {"card page: a click on Continue, then Return in the input",
       toCardPage,
       [&] {
         const QPointer<QWidget> field = input();
         click(mainButton());
         returnIn(field);
       },
       {"choose", "card"},
       handedBack},
      {"card page: Return twice in the input",
       toCardPage,
       [&] {
         const QPointer<QWidget> field = input();
         returnIn(field);
         returnIn(field);
       },
       {"choose", "card"},
       handedBack},
      {"nonce page: a click on Confirm, then Return in the input",
       toNoncePage,
       [&] {
         const QPointer<QWidget> field = input();
         click(mainButton());
         returnIn(field);
       },
       {"nonce"},
       handedBack},
      {"nonce page: Return twice in the input",
       toNoncePage,
       [&] {
         const QPointer<QWidget> field = input();
         returnIn(field);
         returnIn(field);
       },
       {"nonce"},
       handedBack},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A page that cannot be reached ends the test, since the later rows start from the same
    // running program.
    ASSERT_TRUE(row.reach());
    std::map<QString, long> before;
    // Counted after `reach`, whose own posts on the way to the page must not be charged to the
    // press.
    for (const QString& step : row.steps) before[step] = at(step);
    // Clearing the engine's records and reading the server's count belong together, before the
    // press: allAnswered() compares what has grown on both sides since then.
    standinControl({{"command", "clearRecords"}});
    const qsizetype asked = server_->received().size();
    const ErrorWatch errors(navigator());
    row.pressTwice();
    allAnswered(asked);
    EXPECT_TRUE(row.wentOn());
    // Waits once more, because going on may have sent further requests; a repeated post that came
    // late would otherwise escape the counts below.
    allAnswered(asked);
    for (const QString& step : row.steps) {
      // Exactly one: 0 means that the press was lost, 2 that the second press was sent as well.
      EXPECT_EQ(at(step) - before[step], 1) << "posts to " << step.toStdString();
    }
    EXPECT_EQ(errors.shown(), 0) << "error dialogs although the flow went on";
    // Nothing of the run stays for the next row.
    while (errorShown()) closeError();
  }
}

// The server refused the card number; the card page came back, and Continue posted the card
// choice once more to a server that now waited for the number.
TEST_F(OnboardingSendWalkTest, AfterTheCardIsRefusedContinueReachesTheCardStep) {
  ASSERT_TRUE(toCardPage());
  FakeOnboardingServer::Switches refusing = server_->switches();
  // The refusal is set after the card page is reached, so the flow gets there undisturbed and
  // fails at the number.
  refusing.errorAtStep = QStringLiteral("card");
  server_->setSwitches(refusing);
  tap(named("mainButton"));
  ASSERT_TRUE(runUntil([] { return errorShown() && shown<CardPage>() != nullptr && idle(); }));
  closeError();
  // An assertion inside closeError() leaves only that function, so the result is checked again
  // here.
  ASSERT_FALSE(errorShown());
  server_->setSwitches({});
  const long cards = at(QStringLiteral("card"));
  const long names = at(QStringLiteral("username"));
  standinControl({{"command", "clearRecords"}});
  const qsizetype asked = server_->received().size();
  // Pressed without typing the number again, just as a customer would after closing the dialog.
  tap(named("mainButton"));
  allAnswered(asked);
  EXPECT_TRUE(handedBack()) << (errorShown() ? "an error dialog" : "no error dialog");
  EXPECT_EQ(at(QStringLiteral("card")) - cards, 1) << "card numbers posted";
  // A post of the user name would mean that the flow had started over instead of repeating the
  // refused step.
  EXPECT_EQ(at(QStringLiteral("username")) - names, 0) << "posts to a step the flow had passed";
}

TEST_F(OnboardingSendWalkTest, EveryControlThatSendsARequestSendsOnePerPress) {
  rododez::testing::SendWalk walk(*clock_, [] {
    settleProgram();
    standinControl({{"command", "engineState"}});
    settleProgram();
  });
  // Each press holds the engine's answer to the first web request it sends.
  const auto webControl = [](const QString& screen, const QString& name,
                             std::function<long()> sent) {
    // Fills in what the web controls share: the count and the holding and releasing of the
    // engine's answer. Each block below adds how its page is reached, how success shows and how a
    // refusal comes and goes.
    SendingControl c;
    c.screen = screen;
    c.control = name;
    c.sent = std::move(sent);
    c.hold = [] {
      standinControl({{"command", "scriptReply"}, {"requestId", 147}, {"hostile", "late"}});
    };
    c.held = [] { return heldReplies() > 0; };
    c.release = [] { standinControl({{"command", "releaseHeld"}}); };
    return c;
  };
  const auto refusingAt = [](const char* step) {
    FakeOnboardingServer::Switches switches = server_->switches();
    switches.errorAtStep = QString::fromLatin1(step);
    server_->setSwitches(switches);
  };
  const auto refusalShown = [] { return runUntil([] { return errorShown() && idle(); }); };
  // Closes the refusal's dialog; the server takes the step again.
  const auto acknowledge = [] {
    // Returns false if the dialog is still open, so the walk does not press a control that lies
    // beneath it.
    closeError();
    FakeOnboardingServer::Switches switches = server_->switches();
    switches.errorAtStep.clear();
    server_->setSwitches(switches);
    return !errorShown();
  };

  {
    SendingControl link = webControl("activation screen", "\"Aktivierungscode anfordern\"",
                                     [] { return at(QStringLiteral("start")); });
    // Stops at the activation screen instead of using toUsernamePage(), which would press the link
    // itself and take that press away from the walk.
    const auto reach = []() -> Pressable {
      if (!runUntil([] { return !errorShown() && !loadingShown(); })) return {};
      framework::ServiceRegistry::instance().get<shell::AppRouter>()->replaceAll(
          {account::ActivationRoute()});
      settleProgram();
      auto* activation = dynamic_cast<account::ActivationPage*>(top());
      // The second member is the field in which Return presses the control too; the link has none.
      return {activation == nullptr ? nullptr : activation->getActivationCodeLink(), nullptr};
    };
    link.reach = reach;
    link.carriedOut = [] {
      return runUntil([] { return shown<FormPage>() != nullptr && !loadingShown() && idle(); });
    };
    link.refuse = [] {
      FakeOnboardingServer::Switches switches = server_->switches();
      // The start has no step to refuse, so an unreadable configuration makes it fail after the
      // request has reached the server.
      switches.malformedConfig = true;
      server_->setSwitches(switches);
    };
    link.refused = [] {
      // This failure shows in the program's own popup and not in the onboarding's, so errorPopup()
      // would not find it.
      return runUntil(
          [] { return widgetOf<shell::PopupButton>(top()) != nullptr && !loadingShown(); });
    };
    link.readyAgain = []() -> Pressable {
      // The server is put right before the popup is closed, so the walk's next press succeeds.
      server_->setSwitches({});
      clock_->advance(1s);
      QTest::mouseClick(widgetOf<shell::PopupButton>(top()), Qt::LeftButton);
      settleProgram();
      auto* activation = dynamic_cast<account::ActivationPage*>(top());
      return {activation == nullptr ? nullptr : activation->getActivationCodeLink(), nullptr};
    };
    walk.walk(link);
  }

  {
    SendingControl pin = webControl("PIN page", "\"Weiter\", Return in the PIN",
                                    [] { return at(QStringLiteral("pin")); });
    // Types the PIN and then hands out both ways to send it. It runs again after a refusal,
    // because the input is then a new, empty one.
    const auto filled = []() -> Pressable {
      QTest::keyClicks(named("input"), QStringLiteral("4711"));
      return {named("mainButton"), named("input")};
    };
    pin.reach = [filled]() -> Pressable {
      if (!toPinPage()) return {};
      return filled();
    };
    pin.carriedOut = [] {
      return runUntil([] { return shown<DevicePage>() != nullptr && idle(); });
    };
    pin.refuse = [refusingAt] { refusingAt("pin"); };
    pin.refused = refusalShown;
    pin.readyAgain = [acknowledge, filled]() -> Pressable {
      // A refused PIN starts over at the user name.
      if (!acknowledge() || shown<FormPage>() == nullptr) return {};
      // The user name has to be sent again before there is a PIN page to fill in.
      QTest::keyClicks(named("input"), QStringLiteral("newbie"));
      QTest::keyClick(named("input"), Qt::Key_Return);
      if (!runUntil([] {
            return dynamic_cast<kit::WlaSecureTextField*>(named("input")) != nullptr && idle();
          })) {
        return {};
      }
      return filled();
    };
    walk.walk(pin);
  }

  const auto onDevicePage = [] {
    return runUntil([] { return shown<DevicePage>() != nullptr && idle(); });
  };
  {
    // The rows of the device page post to the same step, so the path cannot tell them apart; the
    // answer in the body can, 42 for this device.
    SendingControl device = webControl("device page", "the row of a device", [] {
      const auto received = server_->received();
      return static_cast<long>(std::ranges::count_if(received, [](const auto& request) {
        return request.path.endsWith(QLatin1String("/choose")) &&
               request.body.contains("secret_answer=42");
      }));
    });
    device.reach = []() -> Pressable {
      if (!toDevicePage()) return {};
      return {deviceEntry(0), nullptr};
    };
    device.carriedOut = [] {
      return runUntil([] { return shown<VerifiyWaitingPage>() != nullptr && idle(); });
    };
    device.refuse = [refusingAt] { refusingAt("choose"); };
    device.refused = refusalShown;
    device.readyAgain = [acknowledge]() -> Pressable {
      if (!acknowledge()) return {};
      // The row is looked up again, since the refusal may have rebuilt the page and its entries.
      return {deviceEntry(0), nullptr};
    };
    walk.walk(device);
  }
  {
    SendingControl letter = webControl("device page", "the row of the letter", [] {
      const auto received = server_->received();
      return static_cast<long>(std::ranges::count_if(received, [](const auto& request) {
        return request.path.endsWith(QLatin1String("/choose")) &&
               request.body.contains("secret_answer=letter");
      }));
    });
    letter.reach = []() -> Pressable {
      if (!toDevicePage()) return {};
      // Entry 2 is the letter, which leads straight to its own page with no confirmation to wait
      // for.
      return {deviceEntry(2), nullptr};
    };
    letter.carriedOut = [] {
      return runUntil([] { return shown<LetterPage>() != nullptr && idle(); });
    };
    letter.refuse = [refusingAt] { refusingAt("choose"); };
    letter.refused = refusalShown;
    letter.readyAgain = [acknowledge]() -> Pressable {
      if (!acknowledge()) return {};
      return {deviceEntry(2), nullptr};
    };
    walk.walk(letter);
  }
  {
    SendingControl card = webControl("card page", "\"Weiter\", Return in the card number",
                                     [] { return at(QStringLiteral("card")); });
    // toCardPage() has already typed the number, so both the button and Return can send at once.
    card.reach = []() -> Pressable {
      if (!toCardPage()) return {};
      return {named("mainButton"), named("input")};
    };
    card.carriedOut = handedBack;
    card.refuse = [refusingAt] { refusingAt("card"); };
    card.refused = refusalShown;
    card.readyAgain = [acknowledge]() -> Pressable {
      if (!acknowledge()) return {};
      return {named("mainButton"), named("input")};
    };
    walk.walk(card);
  }
  {
    // The cancel is recognised by its body, so the waiting page's status checks are not counted
    // with it.
    SendingControl cancel = webControl("waiting page", "\"Abbrechen\"", [] {
      const auto received = server_->received();
      return static_cast<long>(std::ranges::count_if(received, [](const auto& request) {
        return request.body.contains("status=canceltransaction");
      }));
    });
    cancel.reach = []() -> Pressable {
      // The confirmation stays awaited while the walk presses.
      FakeOnboardingServer::Switches switches = server_->switches();
      // With the low number that toNoncePage() uses, a status check could bring the nonce page and
      // take the button away in the middle of the walk.
      switches.pollsBeforeNonce = 1000;
      server_->setSwitches(switches);
      if (!toDevicePage()) return {};
      tap(deviceEntry(0));
      if (!runUntil([] { return shown<VerifiyWaitingPage>() != nullptr && idle(); })) return {};
      return {named("mainButton"), nullptr};
    };
    cancel.carriedOut = onDevicePage;
    // This control sets no refusal steps; the text gives the reason, as a refused cancel looks the
    // same as an accepted one.
    cancel.noRefusal = QStringLiteral("a refused cancel returns to the device page all the same");
    walk.walk(cancel);
    // Takes back the long wait, so it does not reach the controls that follow.
    server_->setSwitches({});
  }
  {
    SendingControl nonce = webControl("nonce page", "\"Weiter\", Return in the code",
                                      [] { return at(QStringLiteral("nonce")); });
    nonce.reach = []() -> Pressable {
      if (!toNoncePage()) return {};
      return {named("mainButton"), named("input")};
    };
    nonce.carriedOut = handedBack;
    nonce.refuse = [] {
      QLineEdit* input = dynamic_cast<QLineEdit*>(named("input"));
      // toNoncePage() has typed the right code already, so it must be removed first or the wrong
      // one would be added to its end.
      input->clear();
      QTest::keyClicks(input, QStringLiteral("WRONG1"));
    };
    nonce.refused = refusalShown;
    nonce.readyAgain = []() -> Pressable {
      // The wrong code caused this refusal and no server switch did, so closing the dialog is
      // enough and acknowledge() is not needed.
      closeError();
      if (errorShown()) return {};
      QLineEdit* input = dynamic_cast<QLineEdit*>(named("input"));
      if (input == nullptr) return {};
      // The refused code may still stand in the field, and the right one must replace it, not
      // follow it.
      input->clear();
      QTest::keyClicks(input, server_->switches().expectedNonce);
      return {named("mainButton"), input};
    };
    walk.walk(nonce);
  }

  walk.print("onboarding");
}

}  // namespace
}  // namespace rododez::onboarding::send_walk
