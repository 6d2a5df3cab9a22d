// The onboarding state machine over each branch of the flow, against the fake onboarding server
// through the stand-in engine, with its timers on a manual clock.

#include "onboarding/trellu/state_management/trellu_bloc.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/event_loop.h"
#include "onboarding/onboarding_fixture.h"
#include "onboarding/trellu_domain/failures.h"

namespace rododez::onboarding {
// Readable failure messages for the popup texts.
void PrintTo(const CustomError& error, std::ostream* out) {
  *out << "{\"" << error.title.toStdString() << "\", \"" << error.message.toStdString() << "\"}";
}
}  // namespace rododez::onboarding

namespace rododez::testing {
namespace {

using namespace onboarding;
using namespace std::chrono_literals;
using Branch = FakeOnboardingServer::Branch;

// The values are positional and all differ, so an expected title tells which message was chosen.
// They also differ from the server's texts, which keeps local errors and server errors apart.
// "data empty" is only the start of a title: the name of the input follows it, as in "data empty
// PIN".
StringsModel testStrings() {
  return {"no internet", "card empty",         "card not valid",   "user name empty",
          "data empty",  "already registered", "activation failed"};
}

// Records each state the listener receives in states_. A test notes states_.size(), sends an
// event, runs the loop and then looks at the entries from that index on, so it can check the
// passing states (loading, error) as well as the one that stays.
class TrelluBlocTest : public OnboardingWorld {
 protected:
  // A fatal failure in the base set-up returns only from that function, hence the check before
  // going on. The fixed locale keeps the texts from depending on the machine; the configurations
  // written in these tests hold theirs under "en".
  void SetUp() override {
    OnboardingWorld::SetUp();
    if (HasFatalFailure()) return;
    QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
  }
  // The order matters: the listener goes first so that nothing more is pushed into states_, then
  // the state machine, and settle() lets work still under way finish while the base fixture is
  // still up.
  void TearDown() override {
    subscription_.cancel();
    bloc_.reset();
    settle();
    OnboardingWorld::TearDown();
  }

  // Unlike newTrelluBloc it passes the fixed testStrings() and keeps a weak pointer to the
  // repository. The local strong pointer ends with this function, so expired() later tells when
  // the last user of the repository is gone. A second call replaces the state machine; a test
  // doing so first cancels the subscription and clears states_, or the two runs would mix.
  void makeBloc() {
    auto repo = newRepository();
    repository_ = repo;
    TrelluUseCases useCases{std::make_shared<GetPages>(repo),
                            std::make_shared<SubmitUsername>(repo),
                            std::make_shared<SubmitPin>(repo),
                            std::make_shared<SubmitCard>(repo),
                            std::make_shared<SendLetter>(repo),
                            std::make_shared<SendTransaction>(repo),
                            std::make_shared<CancelTransaction>(repo),
                            std::make_shared<HandlePoolerTimeout>(repo),
                            std::make_shared<CheckTransactionStatus>(repo),
                            std::make_shared<GetActivationCode>(repo),
                            std::make_shared<SubmitNonce>(repo)};
    bloc_ = std::make_unique<TrelluBloc>(std::move(useCases), testStrings(), &clock_);
    subscription_ = bloc_->listen([this](const TrelluState& state) { states_.push_back(state); });
  }

  // Runs the event loop until a state of type S has been emitted after `from`; gives it.
  template <typename S>
  const S* waitFor(std::size_t from = 0) {
    // The loop does not stop at a match, so the newest S at or after `from` wins. The result stays
    // null if runUntil ends without one. Read it before running the loop again, because a later
    // push_back may move the elements of states_ it was taken from.
    const S* found = nullptr;
    runUntil([&] {
      for (std::size_t i = from; i < states_.size(); ++i) {
        if (const auto* s = stateAs<S>(states_[i])) found = s;
      }
      return found != nullptr;
    });
    return found;
  }

  // False while nothing has been emitted, so it can be asked before the first state.
  template <typename S>
  [[nodiscard]] bool lastIs() const {
    return !states_.empty() && stateAs<S>(states_.back()) != nullptr;
  }

  // Runs until the newest state is an S.
  template <typename S>
  const S* waitForLast() {
    // The condition may hold already on entry, and then no new state is needed to meet it. Where
    // an event leads back to the same type of page, tests therefore wait for states_ to grow or
    // for a field to change. The second lastIs turns a wait that ended without success into null.
    runUntil([&] { return lastIs<S>(); });
    return lastIs<S>() ? stateAs<S>(states_.back()) : nullptr;
  }

  // Returns right after the PIN is sent, without waiting for its outcome, because that depends on
  // the server's switches: the device choice, the letter page or an error. The list of enrolled
  // names is empty, so no name is refused as registered.
  void startAndEnterPin(const QString& username = QStringLiteral("ANNA")) {
    makeBloc();
    bloc_->add(StartActivation{});
    ASSERT_NE(waitForLast<GetUsername>(), nullptr);
    bloc_->add(SubmitUsernameEvent{username, {}});
    ASSERT_NE(waitForLast<GetPin>(), nullptr);
    bloc_->add(SubmitPinEvent{{"1", "2", "3", "4"}});
  }

  // Needs switches that lead from the PIN to the device choice, as the default ones do.
  void reachDevicePage() {
    startAndEnterPin();
    const auto* device = waitForLast<Device>();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->devices.size(), 3);
  }

  // An ASSERT leaves only the function it stands in. Without the check, a failure in
  // reachDevicePage would be followed by an event sent from the wrong page.
  void reachWaiting() {
    reachDevicePage();
    if (HasFatalFailure()) return;
    bloc_->add(DeviceSelectFlow{QStringLiteral("42")});
    ASSERT_NE(waitForLast<VerifyWaitingState>(), nullptr);
  }

  // Compares the whole path and counts from the server's full record, which includes requests of
  // other steps to the same path: a cancel goes to /onboarding/waiting just as a status check
  // does.
  int requestsTo(const QString& path) const {
    int count = 0;
    for (const auto& r : server_->received()) count += r.path == path ? 1 : 0;
    return count;
  }

  // Declared before bloc_, which holds its address, so it is destroyed after it.
  platform::ManualClock clock_;
  std::weak_ptr<TrelluRepoImpl> repository_;  // held only through the state machine's use cases
  std::unique_ptr<TrelluBloc> bloc_;
  // In order of arrival. Indices into it stay meaningful until a test clears it for another run.
  std::vector<TrelluState> states_;
  platform::Subscription subscription_;
};

TEST_F(TrelluBlocTest, StartFetchesTheConfigurationAndShowsTheUserNamePage) {
  makeBloc();
  bloc_->add(StartActivation{});
  const auto* username = waitForLast<GetUsername>();
  ASSERT_NE(username, nullptr);
  ASSERT_GE(states_.size(), 2U);
  EXPECT_NE(stateAs<GettingPages>(states_[0]), nullptr);
  EXPECT_TRUE(username->autofocus);
  EXPECT_FALSE(username->isLoading);
  EXPECT_EQ(username->title, QStringLiteral("Your user name"));
  EXPECT_EQ(username->titleColor, 0xFF144B3CU);
  EXPECT_EQ(username->pageBgColor, 0xFFF4F7F6U);
  EXPECT_EQ(username->buttonText, QStringLiteral("Next"));
  EXPECT_EQ(username->buttonColor, 0xFF1A7F5AU);
  EXPECT_EQ(username->buttonTextColor, 0xFFFFFFFFU);
  EXPECT_EQ(username->footerLink, QStringLiteral("https://help.example/onboarding"));
}

TEST_F(TrelluBlocTest, OnlyTheFirstButtonAndTheDesktopTextsReachThePages) {
  // QJsonObject and QJsonArray hand out copies, so each changed level has to be put back into its
  // parent: the buttons into the page, the page into the pages and the pages into the
  // configuration.
  QJsonObject config = FakeOnboardingServer::pageConfig();
  QJsonObject pages = config["pages"].toObject();
  QJsonObject username = pages["username"].toObject();
  QJsonArray buttons = username["formDisplayButtons"].toArray();
  // A conspicuous second button: if the last one were used instead of the first, its text and its
  // red would show in the checks below.
  buttons.append(QJsonObject{{"btnText", QJsonObject{{"desktop", QJsonObject{{"en", "Second"}}}}},
                             {"btnEnabledBgClr", "#FF0000"}});
  username["formDisplayButtons"] = buttons;
  username["pageBgClr"] = "#333";
  // Mobile texts and the font change nothing.
  username["formDisplayTitle"] = QJsonObject{{"desktop", QJsonObject{{"en", "Desk"}}},
                                             {"mobile", QJsonObject{{"en", "Phone"}}}};
  pages["username"] = username;
  pages.remove("pin");  // a page the server left out shows empty rather than stopping the flow
  config["pages"] = pages;
  config["font"] = "Comic";
  FakeOnboardingServer::Switches switches;
  switches.pageConfig = config;
  // Set before StartActivation, since that event fetches the configuration.
  server_->setSwitches(switches);
  makeBloc();
  bloc_->add(StartActivation{});
  const auto* page = waitForLast<GetUsername>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->buttonText, QStringLiteral("Next"));
  EXPECT_EQ(page->buttonColor, 0xFF1A7F5AU);
  // The short form doubles each digit and gets an opaque alpha: "#333" becomes 333333 and then
  // 0xFF333333.
  EXPECT_EQ(page->pageBgColor, 0xFF333333U);
  EXPECT_EQ(page->title, QStringLiteral("Desk"));
  bloc_->add(SubmitUsernameEvent{"ANNA", {}});
  const auto* pin = waitForLast<GetPin>();
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->title, QString());
  // A missing colour is 0, with no alpha either, and so differs from opaque black, 0xFF000000.
  EXPECT_EQ(pin->buttonColor, 0U);
}

TEST_F(TrelluBlocTest, AnUnreadableConfigurationEndsTheRunOnce) {
  FakeOnboardingServer::Switches switches;
  switches.malformedConfig = true;
  server_->setSwitches(switches);
  makeBloc();
  bloc_->add(StartActivation{});
  ASSERT_NE(waitForLast<ErrorGettingPageConfig>(), nullptr);
  // Whatever is still queued gets its chance to emit before the count. Exactly two states then
  // mean GettingPages and a single error; a repeated error would make three.
  settle();
  ASSERT_EQ(states_.size(), 2U);
  EXPECT_NE(stateAs<GettingPages>(states_[0]), nullptr);
}

struct UsernameCase {
  const char* typed;
  const char* errorTitle;  // nullptr: accepted
};

// Blanks at the ends are dropped for the checks: three blanks count as empty, and " ANNA " matches
// the enrolled "ANNA". Case is kept, so "anna" matches neither "ANNA" nor "BEN" and passes.
TEST_F(TrelluBlocTest, TheUserNameIsCheckedLocally) {
  makeBloc();
  bloc_->add(StartActivation{});
  ASSERT_NE(waitForLast<GetUsername>(), nullptr);
  const UsernameCase cases[] = {
      {"   ", "user name empty"},
      {" ANNA ", "already registered"},
      {"anna", nullptr},  // enrolled ids are matched exactly
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Puts each case on the user name page whatever the one before ended with. settle() comes
    // before `from` is taken, so that the states of the restart are not counted as answers to the
    // name.
    bloc_->add(RestartTrelluFlow{});
    settle();
    ASSERT_TRUE(lastIs<GetUsername>());
    const std::size_t from = states_.size();
    bloc_->add(SubmitUsernameEvent{c.typed, {"ANNA", "BEN"}});
    // An accepted name gives one state, the PIN page. A refused one gives two: the error at
    // `from`, then the user name page again at from + 1.
    runUntil([&] { return states_.size() >= from + (c.errorTitle == nullptr ? 1 : 2); });
    if (c.errorTitle == nullptr) {
      ASSERT_TRUE(lastIs<GetPin>());
      EXPECT_TRUE(stateAs<GetPin>(states_.back())->autofocus);
      continue;
    }
    ASSERT_EQ(states_.size(), from + 2);
    const auto* error = stateAs<GetUsernameError>(states_[from]);
    ASSERT_NE(error, nullptr);
    ASSERT_TRUE(error->customError);
    EXPECT_FALSE(error->jsonError);
    EXPECT_EQ(error->customError->title, QString::fromLatin1(c.errorTitle));
    // Only the title is filled in for a local check. A null QString equals an empty one, so this
    // holds for both.
    EXPECT_EQ(error->customError->message, QString());
    // The page takes the focus when it is first shown, but not when it comes back after an error.
    EXPECT_FALSE(stateAs<GetUsername>(states_.back())->autofocus);
  }
}

TEST_F(TrelluBlocTest, AnEmptyPinNamesTheInput) {
  makeBloc();
  bloc_->add(StartActivation{});
  ASSERT_NE(waitForLast<GetUsername>(), nullptr);
  bloc_->add(SubmitUsernameEvent{"ANNA", {}});
  ASSERT_NE(waitForLast<GetPin>(), nullptr);
  settle();
  const std::size_t from = states_.size();
  bloc_->add(SubmitPinEvent{{}});
  runUntil([&] { return states_.size() >= from + 2; });
  ASSERT_TRUE(lastIs<GetPin>());
  const auto* error = stateAs<GetPinError>(states_.at(from));
  ASSERT_NE(error, nullptr);
  // The title is made of the "data empty" text, a blank and the name of the input.
  EXPECT_EQ(error->customError->title, QStringLiteral("data empty PIN"));
  EXPECT_FALSE(stateAs<GetPin>(states_.back())->autofocus);
  // The user name has been accepted on the page but not posted: it goes out only once a PIN has
  // passed its own local check.
  EXPECT_TRUE(server_->received().size() == 1);  // only the start page
}

TEST_F(TrelluBlocTest, DeviceConfirmationThenNonceGivesTheCode) {
  startAndEnterPin(QStringLiteral(" ANNA "));
  // Entries 0 to 2 are GettingPages, the user name page and the first PIN page, so a PIN page from
  // index 3 on is the one shown while the PIN is being sent.
  const auto* loading = waitFor<GetPin>(3);
  ASSERT_NE(loading, nullptr);
  EXPECT_TRUE(loading->isLoading);
  EXPECT_TRUE(loading->showSecondaryText);
  EXPECT_FALSE(loading->autofocus);
  ASSERT_NE(waitForLast<Device>(), nullptr);
  // The blanks are dropped only for the local check. The server gets the name as typed, and the
  // final state carries it in that form too.
  EXPECT_EQ(server_->lastSession().value("username").toString(), QStringLiteral(" ANNA "));

  bloc_->add(DeviceSelectFlow{QStringLiteral("42")});
  const auto* waiting = waitForLast<VerifyWaitingState>();
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->title, QStringLiteral("Confirm on your device"));
  EXPECT_TRUE(bloc_->isPolling());
  EXPECT_TRUE(bloc_->isTrackingTimeout());

  // The first check comes 5 s after the waiting page; the server wants two.
  clock_.advance(4s);
  // Without running the loop, a request sent too early would not have reached the server yet and
  // the zero below would prove nothing.
  settle();
  EXPECT_EQ(requestsTo("/onboarding/waiting"), 0);
  clock_.advance(1s);
  // The tick starts the check within advance() itself, so the flag is up before the loop runs
  // again.
  EXPECT_TRUE(bloc_->isCheckingStatus());
  runUntil([&] { return !bloc_->isCheckingStatus(); });
  EXPECT_EQ(requestsTo("/onboarding/status"), 1);
  settle();
  EXPECT_TRUE(lastIs<VerifyWaitingState>());
  // The second check, 10 s after the waiting page appeared, brings the nonce page, and reaching it
  // ends both the polling and the time-out.
  clock_.advance(5s);
  const auto* nonce = waitForLast<ActivateWithNoncePageState>();
  ASSERT_NE(nonce, nullptr);
  EXPECT_TRUE(nonce->autofocus);
  EXPECT_EQ(nonce->inputPlaceholder, QStringLiteral("Code from your device"));
  EXPECT_FALSE(bloc_->isPolling());
  EXPECT_FALSE(bloc_->isTrackingTimeout());

  bloc_->add(SubmitNonceEvent{QStringLiteral("NONCE1")});
  const auto* received = waitForLast<ActivationCodeReceived>();
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(received->activationCode, QStringLiteral("ACT-7788"));
  EXPECT_EQ(received->username, QStringLiteral(" ANNA "));
}

TEST_F(TrelluBlocTest, AWrongNonceShowsTheActivationFailedTitleTwiceOrTheServersText) {
  FakeOnboardingServer::Switches switches;
  // One check is enough here, so the single 5 s step below leads to the nonce page.
  switches.pollsBeforeNonce = 1;
  server_->setSwitches(switches);
  reachWaiting();
  clock_.advance(5s);
  ASSERT_NE(waitForLast<ActivateWithNoncePageState>(), nullptr);
  const std::size_t from = states_.size();
  bloc_->add(SubmitNonceEvent{QStringLiteral("WRONG")});
  // The nonce page is already the newest state, so its type alone would end the wait at once.
  // Three more states are needed: the page loading at `from`, the error at from + 1 and the page
  // again at from + 2.
  runUntil([&] { return states_.size() >= from + 3 && lastIs<ActivateWithNoncePageState>(); });
  const auto* error = stateAs<NoncePageError>(states_.at(from + 1));
  ASSERT_NE(error, nullptr);
  ASSERT_TRUE(error->jsonError);
  EXPECT_EQ(desktopText(error->jsonError->errorMsg), QStringLiteral("The code is wrong."));
  EXPECT_FALSE(stateAs<ActivateWithNoncePageState>(states_.back())->autofocus);

  // A transport failure on this page uses the title as both texts.
  scriptHttpStatus(1);
  const std::size_t again = states_.size();
  bloc_->add(SubmitNonceEvent{QStringLiteral("NONCE1")});
  runUntil([&] { return states_.size() >= again + 3; });
  const auto* generic = stateAs<NoncePageError>(states_.at(again + 1));
  ASSERT_NE(generic, nullptr);
  EXPECT_EQ(generic->customError, (CustomError{"activation failed", "activation failed"}));
}

TEST_F(TrelluBlocTest, CardAsMasterAfterGoingBackAndForth) {
  reachDevicePage();
  bloc_->add(CardFlow{});
  ASSERT_EQ(waitForLast<CardState>()->cardType, CreditCardType::master);
  bloc_->add(SelectCardType{CreditCardType::visa});
  // A card page is showing already, so the wait has to look at the card type and not only at the
  // type of the state.
  runUntil([&] {
    return lastIs<CardState>() &&
           stateAs<CardState>(states_.back())->cardType == CreditCardType::visa;
  });
  bloc_->add(ShowDevicePagEvent{});
  ASSERT_NE(waitForLast<Device>(), nullptr);
  // The choice of card is not kept when the page is left: entering again starts with master
  // although visa was selected before.
  bloc_->add(CardFlow{});
  runUntil([&] { return lastIs<CardState>(); });
  EXPECT_EQ(stateAs<CardState>(states_.back())->cardType, CreditCardType::master);

  bloc_->add(SubmitCardEvent{QStringLiteral("12345678-9")});
  const auto* received = waitForLast<ActivationCodeReceived>();
  ASSERT_NE(received, nullptr);
  const QJsonObject posted = server_->lastSession();
  EXPECT_EQ(posted.value("cardNumber").toString(), QStringLiteral("12345678-9"));
  // The number is posted twice as typed, dash included: once in the general field and once in the
  // field of the chosen card type. The field of the other type reads as empty, which toString()
  // also gives for a missing key.
  EXPECT_EQ(posted.value("cardNumberMaster").toString(), QStringLiteral("12345678-9"));
  EXPECT_EQ(posted.value("cardNumberVisa").toString(), QString());
}

TEST_F(TrelluBlocTest, ACardRefusedByTheServerStaysOnTheCardPage) {
  reachDevicePage();
  bloc_->add(CardFlow{});
  ASSERT_NE(waitForLast<CardState>(), nullptr);
  bloc_->add(SelectCardType{CreditCardType::visa});
  runUntil([&] { return stateAs<CardState>(states_.back())->cardType == CreditCardType::visa; });
  // Changed only now, so that the steps up to the card page run against an ordinary server.
  FakeOnboardingServer::Switches switches;
  switches.errorAtStep = "card";
  server_->setSwitches(switches);
  const std::size_t from = states_.size();
  bloc_->add(SubmitCardEvent{QStringLiteral("4000123412341234")});
  // The three states are the page loading, the error and the page again. Unlike leaving for the
  // device choice, a refusal keeps the selected card type.
  runUntil([&] { return states_.size() >= from + 3; });
  EXPECT_TRUE(stateAs<CardState>(states_.at(from))->isLoading);
  EXPECT_NE(stateAs<CardPageError>(states_.at(from + 1)), nullptr);
  ASSERT_TRUE(lastIs<CardState>());
  EXPECT_EQ(stateAs<CardState>(states_.back())->cardType, CreditCardType::visa);
  EXPECT_FALSE(stateAs<CardState>(states_.back())->isLoading);
}

TEST_F(TrelluBlocTest, LetterFromTheChoicesOrStraightAfterThePin) {
  reachDevicePage();
  bloc_->add(LetterFlow{QStringLiteral("letter")});
  const auto* letter = waitForLast<LetterState>();
  ASSERT_NE(letter, nullptr);
  EXPECT_EQ(letter->title, QStringLiteral("Letter on its way"));

  // The first state machine lives on until makeBloc replaces it, so its listener has to go before
  // states_ is cleared for the second run.
  subscription_.cancel();
  states_.clear();
  FakeOnboardingServer::Switches switches;
  // With this branch the server answers the PIN with the letter page, and no device choice comes
  // between.
  switches.branch = Branch::letter;
  server_->setSwitches(switches);
  startAndEnterPin();
  ASSERT_NE(waitForLast<LetterState>(), nullptr);
}

TEST_F(TrelluBlocTest, WaitingTimesOutAfterBothTimeOuts) {
  FakeOnboardingServer::Switches switches;
  // Far more checks than the test can make, so the nonce page cannot come before the time-out.
  switches.pollsBeforeNonce = 1000;
  server_->setSwitches(switches);
  reachWaiting();
  // 60 + 30 seconds: one second before, the page still waits.
  clock_.advance(89s);
  // However many 5 s ticks fall due in the one advance, the loop has not run in between and the
  // first check is still unanswered, so the others start none. That is why a single status request
  // follows.
  runUntil([&] { return !bloc_->isCheckingStatus(); });
  EXPECT_EQ(requestsTo("/onboarding/status"), 1);
  settle();
  EXPECT_TRUE(lastIs<VerifyWaitingState>());
  EXPECT_TRUE(bloc_->isTrackingTimeout());
  const std::size_t from = states_.size();
  // The 90th second, 60 + 30, ends the waiting. The page first shows itself loading with the
  // cancel text while the time-out is reported, and the device choice follows.
  clock_.advance(1s);
  ASSERT_NE(waitForLast<Device>(), nullptr);
  EXPECT_FALSE(bloc_->isPolling());
  EXPECT_FALSE(bloc_->isTrackingTimeout());
  const VerifyWaitingState* loading = nullptr;
  for (std::size_t i = from; i < states_.size(); ++i) {
    if (const auto* s = stateAs<VerifyWaitingState>(states_[i])) loading = s;
  }
  ASSERT_NE(loading, nullptr);
  EXPECT_TRUE(loading->isLoading);
  EXPECT_EQ(loading->customLoadingText, QStringLiteral("Cancelling the request"));
  EXPECT_EQ(server_->lastSession().value("ended").toString(), QStringLiteral("twofaTimeout"));
  // Kept in a local so that begin() and end() belong to the same container.
  const auto timeoutPosts = server_->received();
  EXPECT_TRUE(std::any_of(timeoutPosts.begin(), timeoutPosts.end(), [](const auto& r) {
    // The prefix fixes the order of the form fields as well as their values.
    return r.body.startsWith("deviceTimeout=60&transactionTimeout=30&status=twofaTimeout");
  }));
}

TEST_F(TrelluBlocTest, CancelWhileWaitingAndNothingAfterwards) {
  FakeOnboardingServer::Switches switches;
  switches.pollsBeforeNonce = 1000;
  server_->setSwitches(switches);
  reachWaiting();
  bloc_->add(CancelTransactionEvent{});
  ASSERT_NE(waitForLast<Device>(), nullptr);
  EXPECT_FALSE(bloc_->isPolling());
  EXPECT_FALSE(bloc_->isTrackingTimeout());
  // The session records how the confirmation ended: "canceltransaction" here, "twofaTimeout" when
  // the time runs out.
  EXPECT_EQ(server_->lastSession().value("ended").toString(), QStringLiteral("canceltransaction"));
  // Ticks and a second cancel after the waiting page was left change nothing.
  const std::size_t count = states_.size();
  const auto posts = server_->received().size();
  bloc_->add(CancelTransactionEvent{});
  // Well past both the next 5 s tick and the end of the waiting time, so a timer left running
  // would show in the counts.
  clock_.advance(300s);
  settle();
  EXPECT_EQ(states_.size(), count);
  EXPECT_EQ(server_->received().size(), posts);
}

TEST_F(TrelluBlocTest, AServerErrorOfAStatusCheckStopsWaiting) {
  reachWaiting();
  // Set after the waiting page is reached, so that the first status check is the request that
  // meets the error.
  FakeOnboardingServer::Switches switches;
  switches.errorAtStep = "waiting";
  server_->setSwitches(switches);
  const std::size_t from = states_.size();
  clock_.advance(5s);
  ASSERT_NE(waitForLast<Device>(), nullptr);
  // The error is the very first new state: a status check shows no loading state of its own.
  EXPECT_NE(stateAs<DevicePageError>(states_.at(from)), nullptr);
  EXPECT_TRUE(stateAs<DevicePageError>(states_.at(from))->jsonError);
  EXPECT_FALSE(bloc_->isPolling());
  EXPECT_FALSE(bloc_->isTrackingTimeout());
}

TEST_F(TrelluBlocTest, ATransportFailureOfAStatusCheckCancelsTheConfirmation) {
  reachWaiting();
  // Only the check's request fails. The cancel that follows goes through, which is how the session
  // comes to hold its ending.
  scriptHttpStatus(1);
  clock_.advance(5s);
  ASSERT_NE(waitForLast<Device>(), nullptr);
  EXPECT_EQ(server_->lastSession().value("ended").toString(), QStringLiteral("canceltransaction"));
}

TEST_F(TrelluBlocTest, OnePollAtATimeAndLateAnswersCountForNothing) {
  FakeOnboardingServer::Switches switches;
  switches.pollsBeforeNonce = 1;
  switches.slowMilliseconds = 400;
  reachWaiting();
  // The delay is switched on only now, so the steps up to the waiting page stay quick. With one
  // poll before the nonce, the delayed answer is one that would open the nonce page if it still
  // counted.
  server_->setSwitches(switches);
  // Three ticks with no turn of the event loop between them, so no answer can arrive and the first
  // check stays open throughout.
  clock_.advance(5s);
  clock_.advance(5s);
  clock_.advance(5s);
  // The first check is still unanswered: the two later ticks started none.
  bloc_->add(CancelTransactionEvent{});
  ASSERT_NE(waitForLast<Device>(), nullptr);
  // The server has answered the check and the cancel, and the check's late answer has come in.
  ASSERT_TRUE(runUntil(
      [&] { return requestsTo("/onboarding/waiting") >= 2 && !bloc_->isCheckingStatus(); }));
  settle();
  EXPECT_EQ(requestsTo("/onboarding/waiting") - 1 /* the cancel */, 1);
  // The check's "nonceScreen" came after the cancel and was ignored.
  EXPECT_TRUE(lastIs<Device>());
  // Looks at the whole run, since a nonce page shown briefly and then replaced would escape a
  // check of the last state.
  for (const auto& state : states_) EXPECT_EQ(stateAs<ActivateWithNoncePageState>(state), nullptr);
}

TEST_F(TrelluBlocTest, AFailedTriggerReturnsToTheChoices) {
  FakeOnboardingServer::Switches switches;
  switches.triggerFails = true;
  server_->setSwitches(switches);
  reachDevicePage();
  const std::size_t from = states_.size();
  bloc_->add(DeviceSelectFlow{QStringLiteral("42")});
  // The choices loading, the error, then the choices ready again. The waiting page is never
  // entered, so its polling never starts.
  runUntil([&] { return states_.size() >= from + 3; });
  EXPECT_TRUE(stateAs<Device>(states_.at(from))->isLoading);
  const auto* error = stateAs<DevicePageError>(states_.at(from + 1));
  ASSERT_NE(error, nullptr);
  // The server answered: a refusal, not the connection text.
  EXPECT_EQ(error->customError, (CustomError{"activation failed", ""}));
  ASSERT_TRUE(lastIs<Device>());
  EXPECT_FALSE(stateAs<Device>(states_.back())->isLoading);
  EXPECT_FALSE(bloc_->isPolling());
}

TEST_F(TrelluBlocTest, NoCodeInTheRedirectEndsWithAnErrorAndAFailedRequestClosesThePage) {
  FakeOnboardingServer::Switches switches;
  // On this branch the final request follows the PIN directly, without a choice of device.
  switches.branch = Branch::direct;
  switches.noActivationCode = true;
  server_->setSwitches(switches);
  startAndEnterPin();
  ASSERT_NE(waitFor<GetPinError>(), nullptr);
  // After such an error the flow goes back to the user name, not to the PIN page.
  ASSERT_NE(waitForLast<GetUsername>(), nullptr);

  subscription_.cancel();
  states_.clear();
  // The server would now give a code, so the second run can end differently only because its final
  // request fails.
  switches.noActivationCode = false;
  server_->setSwitches(switches);
  makeBloc();
  bloc_->add(StartActivation{});
  ASSERT_NE(waitForLast<GetUsername>(), nullptr);
  bloc_->add(SubmitUsernameEvent{"ANNA", {}});
  ASSERT_NE(waitForLast<GetPin>(), nullptr);
  // Start page, user name, PIN pass; the final request fails in the engine.
  for (int status : {0, 0, 0}) scriptHttpStatus(status);
  // The scripted values are used up in order, one for each request: a 0 lets it through to the
  // server and a 1 fails it, so here it is the fourth that fails.
  scriptHttpStatus(1);
  bloc_->add(SubmitPinEvent{{"1"}});
  ASSERT_NE(waitForLast<PopPage>(), nullptr);
}

TEST_F(TrelluBlocTest, ClosingStopsTheTimers) {
  reachWaiting();
  // Closing is not destroying: the object stays, so its flags can still be read, but both timers
  // have to be off.
  bloc_->close();
  EXPECT_FALSE(bloc_->isPolling());
  EXPECT_FALSE(bloc_->isTrackingTimeout());
  const auto before = server_->received().size();
  clock_.advance(600s);
  settle();
  EXPECT_EQ(server_->received().size(), before);
}

// A server that answers, but without what the step needs: the page's own error document when
// it carries one, else the activation-failed title alone, never the no-connection text.
struct RefusalCase {
  const char* name;
  // Applied to fresh switches for each case, so nothing carries over from the case before.
  std::function<void(FakeOnboardingServer::Switches&)> configure;
  bool fromDevicePage;        // else straight after the PIN
  const char* serverMessage;  // the error document's message; nullptr: none on the page
};

TEST_F(TrelluBlocTest, AnAnswerWithoutWhatTheStepNeedsShowsThePagesError) {
  const RefusalCase cases[] = {
      {"a refused trigger", [](auto& s) { s.triggerFails = true; }, true, nullptr},
      {"a trigger refused with an error document",
       [](auto& s) { s.errorAtStep = QStringLiteral("trigger"); }, true,
       "The server refused this step."},
      {"no code",
       [](auto& s) {
         s.branch = Branch::direct;
         s.noActivationCode = true;
       },
       false, nullptr},
      {"an error document in place of the code",
       [](auto& s) {
         s.branch = Branch::direct;
         s.errorAtStep = QStringLiteral("final");
       },
       false, "The server refused this step."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The state machine of the previous case still exists here. Its listener is cancelled before
    // states_ is emptied, or a late state could land among those of the new case.
    subscription_.cancel();
    states_.clear();
    FakeOnboardingServer::Switches switches;
    c.configure(switches);
    server_->setSwitches(switches);
    // For the cases that fail after the PIN the whole run is searched, as states_ has just been
    // cleared.
    std::size_t from = 0;
    if (c.fromDevicePage) {
      reachDevicePage();
      if (HasFatalFailure()) return;
      from = states_.size();
      bloc_->add(DeviceSelectFlow{QStringLiteral("42")});
      // The device choice was already the newest state before the event, so waiting for it alone
      // would succeed at once. Waiting for the error first makes sure the answer has come.
      ASSERT_NE(waitFor<DevicePageError>(from), nullptr);
      ASSERT_NE(waitForLast<Device>(), nullptr);
    } else {
      startAndEnterPin();
      if (HasFatalFailure()) return;
      ASSERT_NE(waitFor<GetPinError>(), nullptr);
      ASSERT_NE(waitForLast<GetUsername>(), nullptr);
    }
    // The newest error fields of the run, whichever page they belong to. Exactly one of the two
    // kinds is expected to be set: the server's document or the local text.
    const ErrorFields* error = nullptr;
    for (std::size_t i = from; i < states_.size(); ++i) {
      if (const auto* fields = errorOf(states_[i])) error = fields;
    }
    ASSERT_NE(error, nullptr);
    if (c.serverMessage == nullptr) {
      EXPECT_FALSE(error->jsonError);
      EXPECT_EQ(error->customError, (CustomError{"activation failed", ""}));
    } else {
      EXPECT_FALSE(error->customError);
      ASSERT_TRUE(error->jsonError);
      EXPECT_EQ(desktopText(error->jsonError->errorMsg), QString::fromLatin1(c.serverMessage));
    }
    // The page stays open: the user can try again from there.
    for (const auto& state : states_) EXPECT_EQ(stateAs<PopPage>(state), nullptr);
  }
}

// The server's time-outs are each held to 1 to 3600 seconds before they are added.
struct TimeoutCase {
  // Texts, not numbers, because the server sends them so and one case does not fit an int.
  const char* deviceTimeout;
  const char* transactionTimeout;
  std::chrono::seconds waits;
};

// Worked through: two values of 2147483647 become 3600 each, 7200 together; 99999999999 becomes
// 3600 and with 30 makes 3630; 0 and -7 both rise to 1, which makes 2.
TEST_F(TrelluBlocTest, TheServersTimeOutsAreBoundedBeforeTheyAreAdded) {
  const TimeoutCase cases[] = {
      {"2147483647", "2147483647", 7200s},  // their sum overflows an int
      {"99999999999", "30", 3630s},         // beyond an int
      {"0", "-7", 2s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.deviceTimeout) + " + " + c.transactionTimeout);
    subscription_.cancel();
    states_.clear();
    FakeOnboardingServer::Switches switches;
    // Keeps the server from offering the nonce during the longest wait.
    switches.pollsBeforeNonce = 1000000;
    switches.deviceTimeout = QString::fromLatin1(c.deviceTimeout);
    switches.transactionTimeout = QString::fromLatin1(c.transactionTimeout);
    server_->setSwitches(switches);
    reachWaiting();
    if (HasFatalFailure()) return;
    // Stops one second short of the limit, which shows that the time-out comes neither early nor
    // late. In the last case that is after 1 s, before the first 5 s tick, so no check is open and
    // the wait below ends at once.
    clock_.advance(c.waits - 1s);
    runUntil([&] { return !bloc_->isCheckingStatus(); });
    settle();
    EXPECT_TRUE(lastIs<VerifyWaitingState>());
    EXPECT_TRUE(bloc_->isTrackingTimeout());
    clock_.advance(1s);
    ASSERT_NE(waitForLast<Device>(), nullptr);
    EXPECT_FALSE(bloc_->isTrackingTimeout());
    // The texts go back to the server as they came.
    EXPECT_EQ(server_->lastSession().value("ended").toString(), QStringLiteral("twofaTimeout"));
  }
}

// The state machine goes away while it waits: for a server answer, a queued event of its own or
// its timers. Whatever comes afterwards finds nothing of it (run under the address sanitizer).
struct DestroyCase {
  const char* name;
  // Returns nothing, as the ASSERT macros require. A failure leaves only the lambda, so the loop
  // checks for it afterwards.
  std::function<void()> reach;
  int inFlight;  // requests of the operation under way that the server still answers
};

TEST_F(TrelluBlocTest, DestroyedWhileWaitingItTouchesNothing) {
  // Delays the server's answers by half a second, long enough for the state machine to be
  // destroyed before they arrive.
  const auto slow = [this](int pollsBeforeNonce) {
    FakeOnboardingServer::Switches switches;
    switches.pollsBeforeNonce = pollsBeforeNonce;
    switches.slowMilliseconds = 500;
    server_->setSwitches(switches);
  };
  const DestroyCase cases[] = {
      {"the configuration is being fetched",
       [&] {
         slow(2);
         makeBloc();
         bloc_->add(StartActivation{});
       },
       1},
      {"its own next event is queued",
       [this] {
         makeBloc();
         bloc_->add(StartActivation{});
         ASSERT_NE(waitForLast<GetUsername>(), nullptr);
         bloc_->add(SubmitUsernameEvent{"ANNA", {}});
         ASSERT_NE(waitForLast<GetPin>(), nullptr);
         // The loop is not run after this, so the following step is still to come when the state
         // machine goes and no request is expected from it.
         bloc_->add(SubmitPinEvent{{"1", "2"}});  // queues the user name's post
       },
       0},
      {"the timers of the waiting page run", [this] { reachWaiting(); }, 0},
      {"a status check is unanswered",
       [&] {
         reachWaiting();
         if (HasFatalFailure()) return;
         // Switched on after the waiting page is reached, so that the check is the request being
         // delayed.
         slow(1);
         clock_.advance(5s);
         ASSERT_TRUE(bloc_->isCheckingStatus());
       },
       1},  // the check on its way; its reference is not sent once the run has ended
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    subscription_.cancel();
    states_.clear();
    // Takes back the delay an earlier case may have left, so each case starts with the default
    // server.
    server_->setSwitches({});
    c.reach();
    if (HasFatalFailure()) return;
    // A request just started is not in this count, because the loop has not run since. It shows up
    // later and is what inFlight adds.
    const auto requestsBefore = server_->received().size();
    subscription_.cancel();
    // An operation under way may keep the repository alive beyond the state machine, so its expiry
    // below is the sign that the last one has ended.
    bloc_.reset();
    // The answer on its way arrives and its operation ends; then the timers come due.
    EXPECT_TRUE(runUntil([&] { return repository_.expired(); }));
    // Goes past the first 5 s check and the whole waiting time, so a timer that outlived its owner
    // would fire here.
    clock_.advance(600s);
    settle();
    // Nothing more was asked of the server: neither a queued step nor a poll.
    EXPECT_EQ(server_->received().size(), requestsBefore + c.inFlight);
  }
}

}  // namespace
}  // namespace rododez::testing
