// The onboarding pages driven as real widgets offscreen, over the real state machine, the fake
// onboarding server and the stand-in engine. Screenshots go to screens/ in the build tree.

#include "onboarding/trellu/ui/trellu_page.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <chrono>

#include "fakes/accessibility_walk.h"
#include "fakes/event_loop.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/inputs/wla_secure_text_field.h"
#include "onboarding/onboarding_fixture.h"
#include "onboarding/trellu/route/trl_router_module.h"
#include "onboarding/trellu/state_management/trellu_bloc.h"
#include "onboarding/trellu/ui/trellu_pages.h"
#include "platform/browser.h"
#include "shell/screens/screens_test_support.h"

namespace rododez::testing {
namespace {

using namespace onboarding;
using namespace std::chrono_literals;
using shell::testing::RootFixture;
using shell::testing::widgetOf;
using shell::testing::widgetsOf;
using Branch = FakeOnboardingServer::Branch;

// Creates the directory first, since saving an image does not create one; mkpath also succeeds
// when the path exists. grab() renders the widget into a pixmap itself, so a screenshot works
// without a visible window. The name becomes part of the file name: "pin" gives
// onboarding_pin.png, and a second call with the same name replaces the first picture.
void saveScreenshot(QWidget* root, const QString& name) {
  QDir().mkpath(QStringLiteral(RODODEZ_SCREENS_DIR));
  root->grab().toImage().save(QStringLiteral(RODODEZ_SCREENS_DIR "/onboarding_%1.png").arg(name));
}

// Presses and releases at the widget's centre, in its own coordinates as QTest expects them. The
// assertion turns a failed lookup by named() into a test failure before the pointer is used, but
// it leaves this function alone: a caller that must stop there has to wrap the call in
// ASSERT_NO_FATAL_FAILURE or check what follows.
void tap(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  const QPoint centre = widget->rect().center();
  QTest::mousePress(widget, Qt::LeftButton, {}, centre);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, centre);
}

// Puts a widget tree and a bloc on top of the onboarding world. SetUp() builds the tree; a test
// calls open() for the conversation and the page, because the server's switches have to be chosen
// first. After that the tests drive the widgets and wait on the bloc's state.
class TrelluPageTest : public OnboardingWorld {
 protected:
  void SetUp() override {
    OnboardingWorld::SetUp();
    // A fatal assertion in the base SetUp() ends that function and not this one, so the result is
    // asked for here before anything is built on it.
    if (HasFatalFailure()) return;
    // The expected texts are English, so the default locale is pinned and the machine's own
    // language cannot decide the outcome.
    QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
    ui_ = std::make_unique<RootFixture>();
    // The replacement notes the address and reports success, so a tapped link starts no browser.
    // It captures this fixture, which is why the previous opener is kept and put back in
    // TearDown().
    previousOpener_ = platform::Browser::setOpener([this](const QUrl& url) {
      opened_.append(url);
      return true;
    });
  }
  void TearDown() override {
    // The order matters: the opener that points into this fixture goes first, then the widgets,
    // then the fixture's share of the bloc they worked with. Settling afterwards lets work still
    // queued run while the base world exists.
    platform::Browser::setOpener(previousOpener_);
    ui_.reset();
    bloc_.reset();
    shell::testing::settle();
    OnboardingWorld::TearDown();
  }

  // Starts the flow and, at its user-name page, pushes the onboarding route as the activation
  // screen does.
  void open(const FakeOnboardingServer::Switches& switches = {}) {
    // The switches have to be on the server before StartActivation is added, since the first
    // request goes out from there.
    server_->setSwitches(switches);
    auto repo = newRepository();
    // The flow gets the manual clock, so its waiting times pass through clock_.advance() and not
    // through real seconds.
    bloc_ = makeTrelluBloc(repo, &clock_);
    bloc_->add(StartActivation{});
    // The route is pushed once the user-name state is there, so the page is built over a
    // conversation that has begun. The assertion ends open() early when the start fails, leaving
    // no page behind.
    ASSERT_TRUE(runUntil([&] { return stateAs<GetUsername>(bloc_->state()) != nullptr; }));
    TrlRouterModule::install(*ui_->router);
    TrelluRouteArgs args;
    // The route shares the bloc with the fixture, which keeps its own pointer: tests can still
    // read the state after the page has been left.
    args.bloc = bloc_;
    args.images = ImagesModel::fromBundle();
    args.strings = StringsModel::fromMessages();
    // Records the hand-over and does nothing else; in particular it does not replace the route, so
    // a test can check that the page stays until somebody else does.
    args.onReceivedActivationCode = [this](const QString& code, const QString& username) {
      handedBack_.append({code, username});
    };
    args.loadingPopupText = QStringLiteral("Activation");
    args.secondaryLoadingPopupText = QStringLiteral("In progress");
    // BEN is the name taken as registered already: submitting it brings up the error popup, while
    // ANNA goes on to the PIN.
    args.userList = {QStringLiteral("BEN")};
    ASSERT_TRUE(ui_->router->push(TrelluRoute(args)));
    shell::testing::settle();
    ASSERT_EQ(ui_->router->currentName(), QStringLiteral("TrelluRoute"));
  }

  TrelluPage* page() const { return widgetOf<TrelluPage>(&ui_->navigator()); }
  // Gives the current page as a P, or null both when there is no onboarding page and when the
  // current page is of another kind. Comparing the result with null is therefore a check of which
  // page is shown.
  template <typename P>
  P* shown() const {
    auto* host = page();
    return host == nullptr ? nullptr : dynamic_cast<P*>(host->currentPage());
  }
  // Runs until the current state is an S and its page is built.
  template <typename S>
  bool reach() {
    // Settling inside the condition lets the widgets catch up with the bloc on every pass. A state
    // that is still loading does not count, because the page is disabled while loading and would
    // not take the next keys.
    return runUntil([&] {
      shell::testing::settle();
      return stateAs<S>(bloc_->state()) != nullptr && !baseOf(bloc_->state()).isLoading;
    });
  }
  // Searches the current page alone, so the same name, such as "input" or "mainButton", means
  // another widget after each step. Look it up again after a change of page instead of keeping the
  // pointer. Null means that there is no onboarding page or no such child.
  QWidget* named(const char* name) const {
    return page() == nullptr
               ? nullptr
               : page()->currentPage()->findChild<QWidget*>(QString::fromLatin1(name));
  }
  // Sets the focus itself and so says nothing about where the page put it; typeAtFocus() is the
  // one that checks this. The keys are sent one by one, so the input's formatting runs as it does
  // for a person typing.
  void typeInto(const char* text) {
    auto* input = dynamic_cast<QLineEdit*>(named("input"));
    ASSERT_NE(input, nullptr);
    input->setFocus();
    QTest::keyClicks(input, QString::fromLatin1(text));
  }
  // Types where a customer's keys go: to whatever holds the keyboard focus, which must be the
  // page's input.
  void typeAtFocus(const char* text) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "nothing holds the focus";
    ASSERT_EQ(focused, named("input")) << "the focus is on " << focused->metaObject()->className()
                                       << " " << focused->objectName().toStdString();
    QTest::keyClicks(focused, QString::fromLatin1(text));
  }
  void screenshot(const QString& name) { saveScreenshot(ui_->root.get(), name); }

  // Declared before the bloc, which holds its address: members are destroyed in reverse order, so
  // the clock outlives the fixture's share of the bloc.
  platform::ManualClock clock_;
  std::shared_ptr<TrelluBloc> bloc_;
  std::unique_ptr<RootFixture> ui_;
  // Code and user name of each hand-over, in order of arrival; empty means that the flow has not
  // delivered a code.
  QList<std::pair<QString, QString>> handedBack_;
  QList<QUrl> opened_;
  platform::Browser::Opener previousOpener_;
};

// Each page with an input, shown afresh, takes what is typed from the first key on: the user
// name, the PIN and the code from the device are typed without a click.
TEST_F(TrelluPageTest, TheDeviceRoadFromUserNameToTheCode) {
  open();
  ASSERT_NE(shown<FormPage>(), nullptr);
  screenshot("username");
  ASSERT_NO_FATAL_FAILURE(typeAtFocus("ab c"));
  auto* input = dynamic_cast<QLineEdit*>(named("input"));
  // The input turns small letters into capitals and drops the blank: the four keys "ab c" leave
  // three characters. The session checked further down shows that the server got this form too.
  EXPECT_EQ(input->text(), QStringLiteral("ABC"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(reach<GetPin>());
  EXPECT_NE(dynamic_cast<kit::WlaSecureTextField*>(named("input")), nullptr);
  screenshot("pin");

  // The PIN page's loading overlay, while the slow server answers.
  auto switches = server_->switches();
  // Holding the answer back for 300 ms makes the loading state last long enough to be seen.
  // Without it the PIN step could be over before the overlay is looked for.
  switches.slowMilliseconds = 300;
  server_->setSwitches(switches);
  ASSERT_NO_FATAL_FAILURE(typeAtFocus("1234"));
  tap(named("mainButton"));
  ASSERT_TRUE(runUntil([&] { return page()->loadingOverlay() != nullptr; }));
  EXPECT_EQ(page()->loadingOverlay()->primaryText(), QStringLiteral("Activation"));
  EXPECT_EQ(page()->loadingOverlay()->secondaryText(), QStringLiteral("In progress"));
  // While the overlay is up the page beneath is disabled, so the PIN cannot be sent a second time.
  EXPECT_FALSE(page()->currentPage()->isEnabled());
  shell::testing::settle();
  screenshot("pin_loading");
  switches.slowMilliseconds = 0;
  server_->setSwitches(switches);
  ASSERT_TRUE(reach<Device>());
  EXPECT_EQ(page()->loadingOverlay(), nullptr);
  EXPECT_EQ(server_->lastSession().value("pin").toString(), QStringLiteral("1234"));
  EXPECT_EQ(server_->lastSession().value("username").toString(), QStringLiteral("ABC"));
  screenshot("device");

  // Entries: a device with its description, the card without one.
  const auto entries = page()->currentPage()->findChildren<QWidget*>(QStringLiteral("deviceEntry"));
  // The entries are the device, the card and the letter, in the server's order. The tests rely on
  // these positions: entry 0 leads to the waiting page, entry 1 to the card page.
  ASSERT_EQ(entries.size(), 3);
  EXPECT_NE(entries[0]->findChild<QWidget*>(QStringLiteral("entryDescription")), nullptr);
  EXPECT_EQ(entries[1]->findChild<QWidget*>(QStringLiteral("entryDescription")), nullptr);
  tap(entries[0]);
  ASSERT_TRUE(reach<VerifyWaitingState>());
  ASSERT_NE(shown<VerifiyWaitingPage>(), nullptr);
  screenshot("waiting");

  // Ten seconds of the flow's time pass in two steps. The wait in between lets a status check that
  // is under way finish, so the second step does not fall into it. Whether the two steps were
  // enough is decided by the assertion on the nonce page.
  clock_.advance(5s);
  runUntil([&] { return !bloc_->isCheckingStatus(); });
  clock_.advance(5s);
  ASSERT_TRUE(reach<ActivateWithNoncePageState>());
  auto* nonceInput = dynamic_cast<QLineEdit*>(named("input"));
  ASSERT_NE(nonceInput, nullptr);
  EXPECT_EQ(nonceInput->placeholderText(), QStringLiteral("Code from your device"));
  screenshot("nonce");
  // Blanks are dropped here as well, as happens to a code copied in groups: eight keys leave the
  // six characters NONCE1.
  ASSERT_NO_FATAL_FAILURE(typeAtFocus(" NON CE1"));
  EXPECT_EQ(nonceInput->text(), QStringLiteral("NONCE1"));
  QTest::keyClick(nonceInput, Qt::Key_Return);
  // More requests follow the code from the device, so the test waits for the callback itself and
  // not for a state on the way.
  ASSERT_TRUE(runUntil([&] {
    shell::testing::settle();
    return !handedBack_.isEmpty();
  }));
  // The user name comes back in the form the input gave it, "ABC", and not as the typed "ab c".
  EXPECT_EQ(handedBack_.front(), (std::pair<QString, QString>{"ACT-7788", "ABC"}));
  // The page leaves the stack only when the activation screen replaces it.
  EXPECT_EQ(ui_->router->currentName(), QStringLiteral("TrelluRoute"));
}

TEST_F(TrelluPageTest, TheCardPageMasksChecksAndKeepsItsInput) {
  open();
  typeInto("ANNA");
  tap(named("mainButton"));
  ASSERT_TRUE(reach<GetPin>());
  typeInto("12");
  tap(named("mainButton"));
  ASSERT_TRUE(reach<Device>());
  // at() needs a valid index. Entry 1 is the card, which the device road above finds without a
  // description.
  tap(page()->currentPage()->findChildren<QWidget*>(QStringLiteral("deviceEntry")).at(1));
  ASSERT_TRUE(reach<CardState>());
  auto* card = shown<CardPage>();
  ASSERT_NE(card, nullptr);

  ASSERT_NO_FATAL_FAILURE(typeAtFocus("1234"));
  EXPECT_EQ(card->input()->text(), QStringLiteral("1234"));
  // Four digits are refused on the page itself: the error text is there when the tap returns, with
  // no waiting for the server.
  tap(named("mainButton"));
  EXPECT_EQ(card->errorText(), StringsModel::fromMessages().cardNotValidMessage);
  screenshot("card_error");

  // The choice travels through the bloc and comes back as a new CardState, so the test waits for
  // the card type in the state before it looks at the page.
  tap(named("visaChoice"));
  ASSERT_TRUE(runUntil([&] {
    shell::testing::settle();
    const auto* s = stateAs<CardState>(bloc_->state());
    return s != nullptr && s->cardType == CreditCardType::visa;
  }));
  EXPECT_EQ(shown<CardPage>(), card);  // the same page, kept across the change
  // Digits and error text belong to the card type they were entered for, so a change of type
  // clears both, although the page object stays.
  EXPECT_EQ(card->input()->text(), QString());
  EXPECT_EQ(card->errorText(), QString());
  QTest::keyClicks(card->input(), QStringLiteral("4000123412341234"));
  // For this type the mask puts a blank after each group of four: 16 typed digits become 19
  // characters.
  EXPECT_EQ(card->input()->text(), QStringLiteral("4000 1234 1234 1234"));
  tap(named("masterChoice"));
  ASSERT_TRUE(runUntil([&] {
    shell::testing::settle();
    return stateAs<CardState>(bloc_->state())->cardType == CreditCardType::master;
  }));
  EXPECT_EQ(card->input()->text(), QString());
  // An empty field has its own message, different from the one the four digits got above.
  card->submit();
  EXPECT_EQ(card->errorText(), StringsModel::fromMessages().cardEmptyMessage);
  QTest::keyClicks(card->input(), QStringLiteral("123456789"));
  // For the other type a hyphen follows the eighth digit, so nine typed digits become ten
  // characters. This form passes the page's check and is also what reaches the server below,
  // hyphen included.
  EXPECT_EQ(card->input()->text(), QStringLiteral("12345678-9"));
  screenshot("card");
  QTest::keyClick(card->input(), Qt::Key_Return);
  ASSERT_TRUE(runUntil([&] {
    shell::testing::settle();
    return !handedBack_.isEmpty();
  }));
  EXPECT_EQ(server_->lastSession().value("cardNumberMaster").toString(),
            QStringLiteral("12345678-9"));
}

TEST_F(TrelluPageTest, TheLetterPageLeavesDownToTheFirstPage) {
  FakeOnboardingServer::Switches switches;
  // On this branch the PIN leads straight to the letter page and no device list comes in between.
  switches.branch = Branch::letter;
  open(switches);
  typeInto("ANNA");
  tap(named("mainButton"));
  ASSERT_TRUE(reach<GetPin>());
  typeInto("12");
  tap(named("mainButton"));
  ASSERT_TRUE(reach<LetterState>());
  ASSERT_NE(shown<LetterPage>(), nullptr);
  screenshot("letter");
  tap(named("mainButton"));
  shell::testing::settle();
  // A depth of 1 means that the bottom page alone is left on the navigator, so the button closed
  // the whole onboarding and did not go back one step.
  EXPECT_EQ(ui_->navigator().depth(), 1);
}

TEST_F(TrelluPageTest, ErrorPopupsShowTheirTextsAndCloseWithOkEnterAndEscape) {
  open();
  // A local error: the user name is enrolled already.
  typeInto("BEN");
  tap(named("mainButton"));
  ASSERT_TRUE(runUntil([&] {
    shell::testing::settle();
    return ui_->topDialog() != nullptr;
  }));
  auto* popup = page()->openPopup();
  ASSERT_NE(popup, nullptr);
  auto texts = widgetsOf<kit::WlaTextView>(popup);
  // Both a heading and a message are expected; the views are read by position from here on.
  ASSERT_GE(texts.size(), 2);
  EXPECT_EQ(texts[0]->text(), StringsModel::fromMessages().userAlreadyRegisteredMessage);
  screenshot("popup");
  // A tap beside the card does not close it.
  QTest::mouseClick(ui_->topDialog(), Qt::LeftButton, {}, QPoint(3, 3));
  shell::testing::settle();
  EXPECT_NE(ui_->topDialog(), nullptr);
  tap(popup->button());
  shell::testing::settle();
  EXPECT_EQ(ui_->topDialog(), nullptr);
  EXPECT_EQ(ui_->router->currentName(), QStringLiteral("TrelluRoute"));

  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    // The blank name goes to the bloc directly, because the input drops blanks and could not
    // deliver it. The popup is closed once with each key, and the route check shows that the key
    // did not also close the page underneath.
    bloc_->add(SubmitUsernameEvent{QStringLiteral("  "), {}});
    ASSERT_TRUE(runUntil([&] {
      shell::testing::settle();
      return ui_->topDialog() != nullptr;
    }));
    ui_->click(key);
    EXPECT_EQ(ui_->topDialog(), nullptr) << key;
    EXPECT_EQ(ui_->router->currentName(), QStringLiteral("TrelluRoute")) << key;
  }

  // The server's error document, in the platform's language.
  auto switches = server_->switches();
  // The error is set for the PIN step alone, so the user name still gets through and the PIN is
  // what brings up the server's text.
  switches.errorAtStep = QStringLiteral("pin");
  server_->setSwitches(switches);
  typeInto("ANNA");
  tap(named("mainButton"));
  ASSERT_TRUE(reach<GetPin>());
  typeInto("1");
  tap(named("mainButton"));
  ASSERT_TRUE(runUntil([&] {
    shell::testing::settle();
    return ui_->topDialog() != nullptr;
  }));
  // The views collected earlier belong to the popup that has been closed, so they are gathered
  // again from the new one.
  texts = widgetsOf<kit::WlaTextView>(page()->openPopup());
  EXPECT_EQ(texts[0]->text(), QStringLiteral("Something went wrong"));
  EXPECT_EQ(texts[1]->text(), QStringLiteral("The server refused this step."));
  screenshot("popup_server_error");
  // The failed PIN step starts again at the user-name page, under the popup.
  EXPECT_NE(stateAs<GetUsername>(bloc_->state()), nullptr);
}

TEST_F(TrelluPageTest, BackArrowEscapeAndFooter) {
  open();
  // Escape does not close the onboarding page.
  ui_->click(Qt::Key_Escape);
  EXPECT_EQ(ui_->router->currentName(), QStringLiteral("TrelluRoute"));
  // The tap passes through the opener replaced in SetUp(), so the address ends up in opened_.
  tap(named("footer"));
  ASSERT_EQ(opened_.size(), 1);
  EXPECT_EQ(opened_.front(), QUrl(QStringLiteral("https://help.example/onboarding")));
  tap(named("backArrow"));
  shell::testing::settle();
  EXPECT_NE(ui_->router->currentName(), QStringLiteral("TrelluRoute"));
  // Leaving the page does not close the bloc: the page uses the one it was handed, and its life is
  // up to whoever opened the route.
  EXPECT_FALSE(bloc_->isClosed());
}

// Every onboarding page and its popup through Qt's accessibility interface: each control has a
// role, a name and a place in the Tab chain, and nothing typed (user name, PIN, code) is a name.
TEST_F(TrelluPageTest, EveryPageOfEveryRoadNamesEachControl) {
  // These helpers act on the page that is shown at the moment. submit() does not wait for the
  // answer, so a reach() or runUntil() has to follow before the next page is touched.
  const auto submit = [this](const char* text) {
    typeInto(text);
    tap(named("mainButton"));
  };
  const auto toPin = [this, submit] {
    submit("ANNA");
    return reach<GetPin>();
  };
  const auto toDevice = [this, submit, toPin] {
    if (!toPin()) return false;
    // This PIN doubles as a marker: the loop below looks for 4711 in the names of the controls, so
    // a road that passes the PIN page shows whether it leaks out there.
    submit("4711");
    return reach<Device>();
  };
  const auto chooseEntry = [this](int entry) {
    // value() gives null for a missing entry, which tap() reports as a failure, whereas at() would
    // go past the end of the list.
    tap(page()->currentPage()->findChildren<QWidget*>(QStringLiteral("deviceEntry")).value(entry));
  };
  FakeOnboardingServer::Switches letter;
  letter.branch = Branch::letter;
  // reachPage starts at the user-name page that open() leaves and returns false when its page is
  // not reached, so the loop can name the case that failed.
  struct Case {
    const char* page;
    FakeOnboardingServer::Switches switches;
    std::function<bool()> reachPage;
  };
  const std::vector<Case> cases = {
      {"user name", {}, [] { return true; }},
      {"PIN", {}, toPin},
      {"device", {}, toDevice},
      {"waiting",
       {},
       [this, toDevice, chooseEntry] {
         if (!toDevice()) return false;
         chooseEntry(0);
         return reach<VerifyWaitingState>();
       }},
      {"code from the device",
       {},
       [this, toDevice, chooseEntry] {
         if (!toDevice()) return false;
         chooseEntry(0);
         if (!reach<VerifyWaitingState>()) return false;
         clock_.advance(5s);
         runUntil([&] { return !bloc_->isCheckingStatus(); });
         clock_.advance(5s);
         return reach<ActivateWithNoncePageState>();
       }},
      {"card",
       {},
       [this, toDevice, chooseEntry] {
         if (!toDevice()) return false;
         chooseEntry(1);
         return reach<CardState>();
       }},
      {"letter", letter,
       [this, submit, toPin] {
         if (!toPin()) return false;
         submit("4711");
         return reach<LetterState>();
       }},
      {"error popup",
       {},
       [this, submit] {
         submit("BEN");
         return runUntil([&] {
           shell::testing::settle();
           return ui_->topDialog() != nullptr;
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    bloc_.reset();
    // A new tree and router for each case keep pages and popups of the previous one out of the
    // controls that are collected. open() then installs the route again on this router and starts
    // a new conversation.
    ui_ = std::make_unique<RootFixture>();
    open(c.switches);
    ASSERT_TRUE(c.reachPage());
    shell::testing::settle();
    const auto findings = accessibilityFindings(ui_->root.get());
    EXPECT_TRUE(findings.empty()) << describe(findings).toStdString();
    // A control's name is what a screen reader speaks, so the PIN must not turn up in it. The path
    // in the message tells which control it was.
    for (const auto& control : interactiveControls(ui_->root.get())) {
      EXPECT_FALSE(control.name.contains(QStringLiteral("4711"))) << control.path.toStdString();
    }
  }
}

// The router module registers the onboarding route: a record is required, but of any type; only
// the flow's own arguments build the onboarding page (the activation screen hands its record over
// by the route's name when no onboarding flow is wired).
TEST(TrelluRouteRegistration, TheRouteTakesAnyRecordAndOnlyTheFlowsBuildsThePage) {
  framework::Navigator navigator;
  // With no transition time the pushed route can be checked right away, without running the event
  // loop until an animation ends.
  navigator.setTransitionDuration(0);
  shell::AppRouter router;
  router.attach(&navigator);
  TrlRouterModule::install(router);
  const shell::AppRouter::RouteDefinition* route = router.definition(QStringLiteral("TrelluRoute"));
  ASSERT_NE(route, nullptr);
  // The definition is expected at the end of the list, so installing the module adds the route
  // after those already registered.
  EXPECT_EQ(router.routes().back().name, QStringLiteral("TrelluRoute"));
  EXPECT_EQ(route->transition, framework::Transition::Standard);
  EXPECT_TRUE(route->argsRequired);
  EXPECT_TRUE(
      router.push(framework::routeNamed(shell::kTrelluRouteName, QString("its own record"))));
  EXPECT_EQ(router.currentName(), QStringLiteral("TrelluRoute"));
  // The route is current under its name, yet a plain string as its record builds no onboarding
  // page. Route name and page type therefore have to be checked separately.
  EXPECT_EQ(widgetOf<TrelluPage>(&navigator), nullptr);
}

// Arguments left unset print as null, the two models as a fixed instance text without their
// contents, and the list in brackets.
TEST(TrelluRouteArgsText, NamesEveryArgumentInOrder) {
  TrelluRouteArgs args;
  args.loadingPopupText = QStringLiteral("Aktivierung");
  args.secondaryLoadingPopupText = QStringLiteral("In Bearbeitung");
  args.userList = {QStringLiteral("ALICE"), QStringLiteral("BOB")};
  EXPECT_EQ(
      args.toString(),
      QStringLiteral("TrelluRouteArgs{key: null, bloc: null, images: Instance of 'ImagesModel', "
                     "strings: Instance of 'StringsModel', onReceivedActivationCode: null, "
                     "loadingPopupText: Aktivierung, secondaryLoadingPopupText: In Bearbeitung, "
                     "userList: [ALICE, BOB]}"));
}

// No page is opened, since the handler stands on its own; the fixture is needed for its opener.
// The refused addresses are plain http, a script, a local file and a text without a scheme, and
// none of them may get as far as the opener.
TEST_F(TrelluPageTest, OnlyHttpsFooterLinksOpen) {
  for (const char* address :
       {"http://help.example/x", "javascript:alert(1)", "file:///etc/passwd", "not an address"}) {
    handleTrelluUrl(QString::fromLatin1(address));
  }
  EXPECT_TRUE(opened_.isEmpty());
  handleTrelluUrl(QStringLiteral("https://help.example/x"));
  EXPECT_EQ(opened_.size(), 1);
}

TEST_F(TrelluPageTest, AFailedFinalRequestClosesThePage) {
  FakeOnboardingServer::Switches switches;
  switches.branch = Branch::direct;
  open(switches);
  typeInto("ANNA");
  tap(named("mainButton"));
  ASSERT_TRUE(reach<GetPin>());
  // The order of scripting decides which request fails: three zeros let the requests before it
  // pass, and the 1 falls on the final one. If the flow gains or loses a request after the
  // user-name step, this count has to change with it.
  for (int status : {0, 0, 0}) scriptHttpStatus(status);
  scriptHttpStatus(1);
  typeInto("12");
  tap(named("mainButton"));
  ASSERT_TRUE(runUntil([&] {
    shell::testing::settle();
    return ui_->router->currentName() != QStringLiteral("TrelluRoute");
  }));
  // The page closes without a hand-over, so the caller must not take the closing as a sign that a
  // code has arrived.
  EXPECT_TRUE(handedBack_.isEmpty());
}

}  // namespace
}  // namespace rododez::testing
