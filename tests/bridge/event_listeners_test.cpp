// The engine listeners and their models, fed by the stand-in engine through the real transport.

#include "bridge/domain/event_listener/auth_event_listener.h"
#include "bridge/domain/event_listener/network_connectivity_event_listener.h"
#include "bridge/domain/event_listener/runtime_error_event_listener.h"
#include "bridge/domain/event_listener/tms_event_listener.h"
#include "bridge/model/http_models.h"
#include "bridge/model/tms_models.h"
#include "bridge/transport_fixture.h"
#include "core_activation_objects.h"
#include "core_lifecycle_objects.h"
#include "core_login_objects.h"
#include "core_transactions_objects.h"
#include "core_users_objects.h"
#include "platform/unhandled_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rododez::testing {
namespace {

using bridge::AuthEventListener;
using bridge::NetworkConnectivityEventListener;
using bridge::RuntimeErrorEventListener;
using bridge::TmsBannerType;
using bridge::TmsEventListener;
using bridge::TransactionResult;

// Posts an event through the stand-in onto the long-lived port, as the engine would.
void push(const events::EventT& event) {
  // The id is taken from the event itself, so the id posted beside the packed bytes cannot
  // disagree with the table inside them. Nothing here waits for delivery: a test calls
  // deliverPosted() before it checks results.
  standinPostEvent(static_cast<std::int64_t>(event.id()), packEvent(event));
}

// ---- Event builders ----

std::shared_ptr<events::EventT> runtimeError(std::uint32_t code) {
  auto event = std::make_shared<events::RuntimeErrorEventT>();
  event->errorCode = code;
  return event;
}

// Keeps an absent user list apart from an empty one: nullopt leaves enrolledUsers unset, while an
// empty vector sets it to a list without entries. Both inputs have their own case below.
std::shared_ptr<events::EventT> startLogin(std::optional<std::vector<std::string>> userIds) {
  auto event = std::make_shared<events::StartLoginEventT>();
  if (userIds) {
    std::vector<events::UserIdentifierT> users;
    for (const std::string& id : *userIds) {
      events::UserIdentifierT user;
      // The tenant is derived from the user id, "a" giving "t-a", so an expected text shows
      // whether both fields came through and were not swapped.
      user.tenantId = "t-" + id;
      user.userId = id;
      users.push_back(user);
    }
    event->enrolledUsers = users;
  }
  return event;
}

// This builder and the three after it take no arguments, so their names can stand directly in the
// event lists of the case tables, without a lambda around them.
std::shared_ptr<events::EventT> loginResult() {
  return std::make_shared<events::LoginResultEventT>();
}
std::shared_ptr<events::EventT> deleteRequest() {
  return std::make_shared<events::StartSetUserIdToDeleteEventT>();
}
std::shared_ptr<events::EventT> activationPrompt() {
  return std::make_shared<events::StartActivationUserIdAndCodeOnlyEventT>();
}
std::shared_ptr<events::EventT> deleteResult() {
  return std::make_shared<events::DeleteUserResultEventT>();
}

// Gives each test an API over the real transport and collects the texts of unhandled errors, so a
// test can check that a rejected event was reported. Listeners are registered by address and live
// on the test's stack, so each test takes its own out again before it returns.
class ListenerTest : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    api_ = createApi();
    ASSERT_TRUE(api_);
    // The new handler captures this fixture, so it may stay installed only while the fixture
    // lives. The call hands back the handler it replaces, which TearDown needs to restore it.
    previous_ = platform::setUnhandledErrorHandler(
        [this](std::string_view text) { unhandled_.emplace_back(text); });
  }
  void TearDown() override {
    // Restored before the last delivery, so an error raised while leftovers are drained goes to
    // the earlier handler and not into unhandled_.
    platform::setUnhandledErrorHandler(previous_);
    // Drains what is still posted while the API exists; it is destroyed only on the next line.
    deliverPosted();
    api_.reset();
  }

  std::unique_ptr<bridge::CorvexApi> api_;
  std::vector<std::string> unhandled_;
  platform::UnhandledErrorHandler previous_;
};

// ---- AuthEventListener ----

struct PassFlagCase {
  const char* name;
  // Factories rather than finished events: the table is built when the tests are registered, and
  // each event is made only when its case runs.
  std::vector<std::function<std::shared_ptr<events::EventT>()>> events;
  // Expected emissions of both streams in one list, in order of arrival: "users:" followed by the
  // models for a login request, "result" for a login result.
  std::vector<std::string> emitted;
  bool passFlagAfter;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name;
// otherwise it would fall back to dumping the bytes of the struct.
void PrintTo(const PassFlagCase& c, std::ostream* out) { *out << c.name; }

class PassFlagTest : public ListenerTest, public ::testing::WithParamInterface<PassFlagCase> {};

// The listener holds one flag. A lock error or a deletion request lowers it, and the next login or
// activation notice is swallowed and raises it again. With a lock error and two login results, the
// first result only raises the flag and the second is emitted, leaving one "result" and the flag
// up.
TEST_P(PassFlagTest, SwallowsExactlyTheNextNoticeAfterALockOrADeletionRequest) {
  const PassFlagCase& c = GetParam();
  AuthEventListener listener;
  api_->addListener(&listener);
  std::vector<std::string> emitted;
  auto requests =
      listener.loginRequestStream().listen([&](const QList<bridge::UserIdModel>& users) {
        // The prefix is written even when the list has no users, so an emitted empty list gives
        // "users:" and can be told from no emission at all.
        std::string text = "users:";
        for (const auto& user : users) text += user.toString().toStdString() + ";";
        emitted.push_back(text);
      });
  auto results = listener.loginResultStream().listen(
      [&](const std::monostate&) { emitted.emplace_back("result"); });
  for (const auto& make : c.events) push(*make());
  // Must come before the checks: until then the events are only posted, and the stream values they
  // cause have not reached the callbacks.
  deliverPosted();
  EXPECT_EQ(emitted, c.emitted);
  EXPECT_EQ(listener.passFlag(), c.passFlagAfter);
  api_->removeListener(&listener);
}

// The code that lowers the pass flag in these cases. Any other runtime error is represented by 7,
// which raises the flag again, so the login prompt that follows it is emitted.
constexpr std::uint32_t kLocked = 500000030;

INSTANTIATE_TEST_SUITE_P(
    Sequences, PassFlagTest,
    ::testing::Values(
        PassFlagCase{"login result after device lock is swallowed, the next passes",
                     {[] { return runtimeError(kLocked); }, loginResult, loginResult},
                     {"result"},
                     true},
        PassFlagCase{"another runtime error re-arms the flag",
                     {[] { return runtimeError(kLocked); }, [] { return runtimeError(7); },
                      [] { return startLogin(std::vector<std::string>{"a"}); }},
                     {"users:UserIdModel(userId: a, tenantId: t-a);"},
                     true},
        PassFlagCase{"deletion request swallows the activation prompt only",
                     {deleteRequest, activationPrompt,
                      [] {
                        // The activation prompt before this one has already used up the lowered
                        // flag, so this prompt passes. Both users arrive in a single emission, in
                        // the order they were given.
                        return startLogin(std::vector<std::string>{"a", "b"});
                      }},
                     {"users:UserIdModel(userId: a, tenantId: t-a);UserIdModel(userId: b, "
                      "tenantId: t-b);"},
                     true},
        PassFlagCase{
            "deletion request swallows the next login prompt",
            {deleteRequest, [] { return startLogin(std::vector<std::string>{"a"}); }, loginResult},
            {"result"},
            true},
        PassFlagCase{"flag stays down until a notice comes",
                     {[] { return runtimeError(kLocked); }},
                     {},
                     false},
        PassFlagCase{"empty user list",
                     {[] { return startLogin(std::vector<std::string>{}); }},
                     {"users:"},
                     true},
        PassFlagCase{"absent user list reads as empty",
                     {[] { return startLogin(std::nullopt); }},
                     {"users:"},
                     true},
        PassFlagCase{
            "activation prompt while passing emits nothing", {activationPrompt}, {}, true}));

// Which login prompts tell that the engine started anew, apart from which are passed on: every
// prompt passed on, and the one swallowed when it comes instead of the deletion's result.
struct RestartCase {
  const char* name;
  std::vector<std::function<std::shared_ptr<events::EventT>()>> events;
  // Prompts that reach loginRequestStream. As each of them also counts as a restart, this number
  // is at most the restarts of the same case; the difference is the prompts swallowed but still
  // taken as a restart.
  int loginRequests;
  int restarts;
};

void PrintTo(const RestartCase& c, std::ostream* out) { *out << c.name; }

class EngineRestartTest : public ListenerTest, public ::testing::WithParamInterface<RestartCase> {};

// Counts two streams of the same listener, because being swallowed and being a restart are
// separate decisions. For a deletion request followed by prompts a and b, a is swallowed but
// counted as a restart, and b is passed on and counted too: one login request, two restarts.
TEST_P(EngineRestartTest, APromptInsteadOfTheDeletionsResultIsARestartThoughSwallowed) {
  const RestartCase& c = GetParam();
  AuthEventListener listener;
  api_->addListener(&listener);
  int loginRequests = 0;
  int restarts = 0;
  auto requests = listener.loginRequestStream().listen(
      [&](const QList<bridge::UserIdModel>&) { ++loginRequests; });
  auto restarted =
      listener.engineRestartStream().listen([&](const std::monostate&) { ++restarts; });
  for (const auto& make : c.events) push(*make());
  deliverPosted();
  EXPECT_EQ(loginRequests, c.loginRequests);
  EXPECT_EQ(restarts, c.restarts);
  api_->removeListener(&listener);
}

std::shared_ptr<events::EventT> promptFor(const char* user) {
  return startLogin(std::vector<std::string>{user});
}

// The deletion's result changes what the next prompt means without raising the flag: the prompt
// after it is still swallowed, but is no restart, which gives 0 and 0. A login result in the same
// place is itself swallowed and raises the flag, so the prompt after it passes and gives 1 and 1.
INSTANTIATE_TEST_SUITE_P(
    Sequences, EngineRestartTest,
    ::testing::Values(
        RestartCase{"a prompt passed on", {[] { return promptFor("a"); }}, 1, 1},
        RestartCase{"a restart right after the engine asked which user to delete",
                    {deleteRequest, [] { return promptFor("a"); }},
                    0,
                    1},
        RestartCase{"the notice after a removal's result is no restart",
                    {deleteRequest, deleteResult, [] { return promptFor("a"); }},
                    0,
                    0},
        RestartCase{"a deletion's result takes no swallowed notice's place",
                    {deleteRequest, deleteResult, [] { return promptFor("a"); },
                     [] { return promptFor("b"); }},
                    1,
                    1},
        RestartCase{"after the swallowed restart the next prompt passes",
                    {deleteRequest, [] { return promptFor("a"); }, [] { return promptFor("b"); }},
                    1,
                    2},
        RestartCase{"a login result swallowed in the dialogue leaves the next prompt a restart",
                    {deleteRequest, loginResult, [] { return promptFor("a"); }},
                    1,
                    1},
        RestartCase{"the prompt swallowed after a device lock stays no restart",
                    {[] { return runtimeError(kLocked); }, [] { return promptFor("a"); }},
                    0,
                    0}));

// ---- TmsEventListener ----

struct TmsCase {
  const char* name;
  std::function<std::shared_ptr<events::EventT>()> event;
  // What the four streams deliver, as written by TmsJournal; empty when the notice must lead to no
  // value.
  std::vector<std::string> emitted;
  // Texts expected at the unhandled error handler. It is compared in every case, so a notice that
  // is mapped or silently dropped must also report nothing.
  std::vector<std::string> unhandled;
};

void PrintTo(const TmsCase& c, std::ostream* out) { *out << c.name; }

// Takes a plain number so that a case can send a type the listener does not support, such as 1.
std::shared_ptr<events::EventT> banner(int type) {
  auto event = std::make_shared<events::TriggerBannerEventT>();
  event->bannerType = static_cast<schema::BannerType>(type);
  return event;
}

// Absent text and empty text travel differently, but the listener must drop the request in both
// cases, whatever the timeout.
std::shared_ptr<events::EventT> confirmationRequest(std::optional<std::string> text, int timeout) {
  auto event = std::make_shared<events::DisplayConfirmationRequestEventT>();
  event->text = std::move(text);
  event->timeout = timeout;
  return event;
}

// The status is a plain number so the table can probe the mapping: 0, 4 and 47 have results of
// their own, while 33 and 53 both come out as failure.
std::shared_ptr<events::EventT> transactionEnd(int status) {
  auto event = std::make_shared<events::TransactionEndEventT>();
  event->status = static_cast<schema::StatusType>(status);
  return event;
}

std::shared_ptr<events::EventT> displayMessage(std::optional<std::string> text) {
  auto event = std::make_shared<events::DisplayMessageEventT>();
  event->text = std::move(text);
  return event;
}

// Every stream of one listener into one journal, in delivery order.
struct TmsJournal {
  // The callbacks capture this journal by address, so it must stay where it was built for as long
  // as values can be delivered.
  explicit TmsJournal(TmsEventListener& listener) {
    subscriptions.push_back(listener.tmsStream().listen([this](const bridge::TransactionModel& m) {
      // Text and timeout share one entry, so "pay 5" with 120 becomes "tms:pay 5/120" and an error
      // in either field fails the comparison.
      entries.push_back("tms:" + m.text.toStdString() + "/" + std::to_string(m.timeout));
    }));
    subscriptions.push_back(listener.tmsResultStream().listen(
        [this](const TransactionResult& r) { entries.push_back(toString(r).toStdString()); }));
    subscriptions.push_back(listener.triggerRequestStream().listen(
        [this](const TmsBannerType& b) { entries.push_back(b.toString().toStdString()); }));
    subscriptions.push_back(
        listener.displayMessageResultStream().listen([this](const bridge::DisplayMessageModel& m) {
          entries.push_back("message:" + m.text.toStdString());
        }));
  }
  std::vector<std::string> entries;
  // Declared after the entries, so it is destroyed first, while the list its callbacks write to
  // still exists.
  std::vector<platform::Subscription> subscriptions;
};

class TmsListenerTest : public ListenerTest, public ::testing::WithParamInterface<TmsCase> {};

TEST_P(TmsListenerTest, MapsEachNotice) {
  const TmsCase& c = GetParam();
  TmsEventListener listener;
  // Subscribed to the notices used in the table and registered after the listener under test. If a
  // rejected notice ended the dispatch, this listener would come up empty.
  RecordingListener other({37, 40, 51, 52});
  api_->addListener(&listener);
  api_->addListener(&other);
  TmsJournal journal(listener);
  push(*c.event());
  deliverPosted();
  EXPECT_EQ(journal.entries, c.emitted);
  EXPECT_EQ(unhandled_, c.unhandled);
  // A notice the listener rejects still reaches the others.
  EXPECT_EQ(other.received.size(), 1U);
  api_->removeListener(&listener);
  api_->removeListener(&other);
}

// The unsupported banner is the only case with an unhandled text: it emits nothing, is reported
// once, and still reaches the second listener. Notices with empty or absent text are dropped
// without a report.
INSTANTIATE_TEST_SUITE_P(
    Notices, TmsListenerTest,
    ::testing::Values(
        TmsCase{"transaction banner",
                [] { return banner(2); },
                {"TmsBannerType(type: Transaction)"},
                {}},
        TmsCase{"display message banner",
                [] { return banner(0); },
                {"TmsBannerType(type: DisplayMessage)"},
                {}},
        TmsCase{"unsupported banner is reported, not thrown",
                [] { return banner(1); },
                {},
                {"Unsupported BannerType: 1"}},
        TmsCase{"confirmation request",
                [] { return confirmationRequest("pay 5", 120); },
                {"tms:pay 5/120"},
                {}},
        TmsCase{"confirmation request with empty text",
                [] { return confirmationRequest("", 120); },
                {},
                {}},
        TmsCase{"confirmation request without text",
                [] { return confirmationRequest(std::nullopt, 120); },
                {},
                {}},
        TmsCase{"end 0", [] { return transactionEnd(0); }, {"TransactionResult.success"}, {}},
        TmsCase{"end 4", [] { return transactionEnd(4); }, {"TransactionResult.timeOut"}, {}},
        TmsCase{
            "end 47", [] { return transactionEnd(47); }, {"TransactionResult.connectionLost"}, {}},
        TmsCase{"end 33 (not reachable) is a failure",
                [] { return transactionEnd(33); },
                {"TransactionResult.failure"},
                {}},
        TmsCase{"end 53", [] { return transactionEnd(53); }, {"TransactionResult.failure"}, {}},
        TmsCase{"display message", [] { return displayMessage("hello"); }, {"message:hello"}, {}},
        TmsCase{"display message with empty text", [] { return displayMessage(""); }, {}, {}},
        TmsCase{
            "display message without text", [] { return displayMessage(std::nullopt); }, {}, {}}));

// Streams belong to the listener object and are not shared. If they were, each journal would hold
// the two notices more than once.
TEST_F(ListenerTest, TwoTransactionListenersEachEmitOnTheirOwnStreams) {
  TmsEventListener first;
  TmsEventListener second;
  api_->addListener(&first);
  api_->addListener(&second);
  TmsJournal a(first);
  TmsJournal b(second);
  push(*banner(2));
  push(*transactionEnd(0));
  deliverPosted();
  const std::vector<std::string> expected{"TmsBannerType(type: Transaction)",
                                          "TransactionResult.success"};
  EXPECT_EQ(a.entries, expected);
  EXPECT_EQ(b.entries, expected);
  api_->removeListener(&first);
  api_->removeListener(&second);
}

// The streams do not replay: a value emitted while nobody listens is gone, and a later subscriber
// sees only what follows.
TEST_F(ListenerTest, StreamValuesArriveAfterTheDispatchAndAreLostWithoutListeners) {
  TmsEventListener listener;
  api_->addListener(&listener);
  push(*banner(2));  // nobody listens yet
  // This delivery has to happen before the journal subscribes. Without it the first banner would
  // still be waiting, and the journal would receive both.
  deliverPosted();
  TmsJournal journal(listener);
  push(*banner(0));
  deliverPosted();
  EXPECT_EQ(journal.entries, std::vector<std::string>{"TmsBannerType(type: DisplayMessage)"});
  api_->removeListener(&listener);
}

// ---- The listener set ----

// Offers events the way the engine API does, without an engine.
struct ListenerSet final : bridge::MasterEventListener {
  void printLog(std::string_view, std::string_view) override {}
};

// Records the events it is offered and runs an action on the first one.
struct ActingListener final : bridge::EventListener {
  ActingListener(std::string listenerName, std::vector<std::string>& entries)
      : name(std::move(listenerName)), journal(entries) {}
  bool isSubscribed(const events::EventT&) const override { return true; }
  void onEventReceived(const std::shared_ptr<const events::EventT>&) override {
    // Written before the action runs, so whatever the action causes, such as a nested dispatch,
    // appears after this entry.
    journal.push_back(name);
    // The action is cleared before it is called. One case offers another event from inside the
    // action, which brings the dispatch back to this same listener; with the action still set it
    // would recurse without end.
    if (action) std::exchange(action, nullptr)();
  }
  std::string name;
  // Owned by the test and shared by all listeners of a case, so it shows the order of calls across
  // them.
  std::vector<std::string>& journal;
  std::function<void()> action;
};

// An added listener waits for the next event, but a removal already counts for listeners whose
// turn has not come: they miss the current event as well.
TEST(ListenerSet, ChangesDuringADispatchTakeEffectFromTheNextEvent) {
  struct Case {
    const char* name;
    // What the first listener does while it handles the first event.
    std::function<void(ListenerSet&, ActingListener& self, ActingListener& other,
                       ActingListener& late)>
        act;
    // The journal after two events, where only the first one triggers the action.
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases{
      {"removes the next one",
       [](ListenerSet& set, ActingListener&, ActingListener& other, ActingListener&) {
         // b is removed before its turn in the first event, so it gets neither that event nor the
         // second, and only the two entries of a remain.
         set.removeListener(&other);
       },
       {"a", "a"}},
      {"removes itself",
       [](ListenerSet& set, ActingListener& self, ActingListener&, ActingListener&) {
         // Removing the listener that is being called must not make the dispatch skip its
         // neighbour: b still gets the first event, then the second one alone.
         set.removeListener(&self);
       },
       {"a", "b", "b"}},
      {"adds a listener, which gets the next event only",
       [](ListenerSet& set, ActingListener&, ActingListener&, ActingListener& late) {
         set.addListener(&late);
       },
       {"a", "b", "a", "b", "late"}},
      {"removes the next one and adds it again",
       [](ListenerSet& set, ActingListener&, ActingListener& other, ActingListener&) {
         // Being back in the set does not restore b's turn in the running dispatch. It misses the
         // first event and gets the second, hence "a", "a", "b".
         set.removeListener(&other);
         set.addListener(&other);
       },
       {"a", "a", "b"}},
      {"offers another event inside the dispatch",
       [](ListenerSet& set, ActingListener&, ActingListener& other, ActingListener&) {
         // The inner event runs to its end first and reaches a and b. Then b is removed, and the
         // outer dispatch, which had not come to b yet, must respect that: "a" from the outer
         // event, "a" and "b" from the inner one, and "a" from the second event.
         set.notifyObservers(loginResult());
         set.removeListener(&other);
       },
       {"a", "a", "b", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> journal;
    ListenerSet set;
    ActingListener a("a", journal);
    ActingListener b("b", journal);
    ActingListener late("late", journal);
    // Only a gets an action. It is set once all three listeners exist, because the lambda refers
    // to them.
    a.action = [&] { c.act(set, a, b, late); };
    set.addListener(&a);
    set.addListener(&b);
    set.addListener(&a);  // each listener appears once
    // The first call runs the action, the second shows the set it leaves behind. Listeners are
    // called before notifyObservers returns, so no delivery step is needed here.
    set.notifyObservers(loginResult());
    set.notifyObservers(loginResult());
    EXPECT_EQ(journal, c.expected);
  }
}

// ---- NetworkConnectivityEventListener ----

TEST_F(ListenerTest, ConnectionStatesCountAsConnectedOrLost) {
  NetworkConnectivityEventListener listener;
  api_->addListener(&listener);
  std::vector<bool> connected;
  std::vector<bool> loggedIn;
  auto a =
      listener.networkConnectivityStream().listen([&](const bool& v) { connected.push_back(v); });
  auto b = listener.userLoggedInStream().listen([&](const bool& v) { loggedIn.push_back(v); });
  // Sent in this order, the states line up with the expected list by position: 0, 1, 3 and 4 count
  // as connected; 2, 5, 6, 7 and also -1 count as lost.
  const std::vector<int> states{-1, 0, 1, 2, 3, 4, 5, 6, 7};
  for (int state : states) {
    events::ServerConnectionEventT event;
    event.connectionStatus = static_cast<schema::ConnectionState>(state);
    push(event);
  }
  // A login prompt means that no user is logged in, which gives the single false expected below;
  // the connection states add nothing to that stream.
  push(*startLogin(std::vector<std::string>{}));
  deliverPosted();
  EXPECT_EQ(connected,
            (std::vector<bool>{false, true, true, false, true, true, false, false, false}));
  EXPECT_EQ(loggedIn, std::vector<bool>{false});
  // Feeds the same stream without an engine event. The last state sent, 7, left false at the end
  // of the list, so a true there can only come from this call.
  listener.setNetworkStatus(true);
  deliverPosted();
  EXPECT_EQ(connected.back(), true);
  api_->removeListener(&listener);
}

// ---- RuntimeErrorEventListener ----

TEST_F(ListenerTest, RuntimeErrorCodesPassUnchanged) {
  RuntimeErrorEventListener listener;
  api_->addListener(&listener);
  std::vector<std::uint32_t> codes;
  auto subscription = listener.runtimeErrorStream().listen(
      [&](const std::uint32_t& code) { codes.push_back(code); });
  push(*runtimeError(kLocked));
  // The largest 32-bit value, which would turn negative if the code passed through a signed 32-bit
  // type on its way.
  push(*runtimeError(4294967295U));
  push(*startLogin(std::nullopt));  // not subscribed
  deliverPosted();
  EXPECT_EQ(codes, (std::vector<std::uint32_t>{kLocked, 4294967295U}));
  api_->removeListener(&listener);
}

// ---- Models ----

TEST(TmsModels, TextFormsAndConstants) {
  EXPECT_EQ(TmsBannerType::transaction().toString(), "TmsBannerType(type: Transaction)");
  EXPECT_EQ(TmsBannerType::displayMessage().type(), "DisplayMessage");
  EXPECT_NE(TmsBannerType::transaction(), TmsBannerType::displayMessage());
  // Equality goes by value, so a copy must equal a freshly made banner type.
  const TmsBannerType copy = TmsBannerType::transaction();
  EXPECT_EQ(copy, TmsBannerType::transaction());
  EXPECT_EQ(toString(TransactionResult::connectionLost), "TransactionResult.connectionLost");
  EXPECT_EQ(toString(bridge::RequestType::timeout), "RequestType.timeout");
  EXPECT_EQ(bridge::confirmationTypeOf(bridge::RequestType::ok), schema::ConfirmationType::kOk);
  EXPECT_EQ(bridge::confirmationTypeOf(bridge::RequestType::cancel),
            schema::ConfirmationType::kCancel);
  EXPECT_EQ(bridge::confirmationTypeOf(bridge::RequestType::timeout),
            schema::ConfirmationType::kTimeout);
}

TEST(HttpModels, RequestEventCarriesTheFieldsAndKeepsTheTrailingDefaults) {
  bridge::HttpRequestModel request;
  request.url = "https://id.example/form";
  request.method = bridge::HttpMethod::delete_;
  request.body = "a=1";
  request.requestBytes = bridge::httpRequestConstantBytes();
  // Both flags are set so that the false values checked further down are shown to be independent
  // of them.
  request.flag1 = true;
  request.flag2 = true;
  // Deliberately not in alphabetical order, so a container that sorts its keys would fail the
  // check on the first header.
  request.headers = {{"B", "2"}, {"A", "1"}};
  const auto event = request.toEvent();
  EXPECT_EQ(event.url, "https://id.example/form");
  EXPECT_EQ(event.httpMethod, schema::CreateHttpCommonRequestHttpMethod::kDelete);
  EXPECT_EQ(event.body, "a=1");
  // The request never sets a content type, and it must stay absent rather than become an empty
  // text.
  EXPECT_EQ(event.contentType, std::nullopt);
  EXPECT_EQ(event.requestBytes->size(), 8U);
  ASSERT_TRUE(event.headers);
  ASSERT_EQ(event.headers->size(), 2U);
  EXPECT_EQ(event.headers->at(0).name, "B");  // insertion order, not sorted
  // From here on the checks cover slots the model does not take from the fields set above: three
  // flags stay false, one number has a fixed default, and the optional slots are absent.
  EXPECT_FALSE(event.bool13);
  EXPECT_FALSE(event.bool14);
  EXPECT_FALSE(event.bool16);
  EXPECT_EQ(event.uint15, 30U);
  EXPECT_FALSE(event.tables5 || event.string7 || event.string8 || event.string11 || event.string12);

  // Without headers the event still carries a list, only with no entries, so code reading it need
  // not expect an absent one.
  request.headers.clear();
  const auto empty = request.toEvent();
  ASSERT_TRUE(empty.headers);  // present, not absent
  EXPECT_TRUE(empty.headers->empty());
  // The enumerator ends in an underscore because delete is a C++ keyword; the text form leaves it
  // out.
  EXPECT_EQ(toString(bridge::HttpMethod::delete_), "HttpMethod.delete");
}

TEST(HttpModels, ResponseKeepsAbsentAndEmptyApart) {
  events::CreateHttpCommonRequestResultEventT event;
  // A result whose status slot was absent reads status 0: success.
  auto unstated = bridge::HttpResponseModel::fromEvent(event);
  ASSERT_TRUE(unstated);
  EXPECT_EQ(unstated->status, bridge::HttpResponseStatus::success);
  event.status = schema::CreateHttpCommonRequestStatus::kTimeout;
  event.httpStatusCode = 0;
  auto absent = bridge::HttpResponseModel::fromEvent(event);
  ASSERT_TRUE(absent);
  EXPECT_EQ(absent->status, bridge::HttpResponseStatus::timeout);
  // Headers and body have not been set on the event so far, so the model must report them as
  // absent, not as empty.
  EXPECT_EQ(absent->headers, std::nullopt);
  EXPECT_EQ(absent->body, std::nullopt);

  // The same event is reused, now with headers and body present but empty. The model must keep
  // them as empty values, which differs from the absent ones above.
  event.status = schema::CreateHttpCommonRequestStatus::kSuccess;
  event.httpStatusCode = 204;
  event.headers = std::vector<events::HttpHeaderT>{};
  event.body = std::vector<std::uint8_t>{};
  auto empty = bridge::HttpResponseModel::fromEvent(event);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->statusCode, 204);
  ASSERT_TRUE(empty->headers);
  EXPECT_TRUE(empty->headers->isEmpty());
  ASSERT_TRUE(empty->body);
  EXPECT_TRUE(empty->body->isEmpty());

  // A status outside the known ones yields no model at all, even though the code, headers and body
  // left from the previous step are usable.
  event.status = static_cast<schema::CreateHttpCommonRequestStatus>(9);
  EXPECT_FALSE(bridge::HttpResponseModel::fromEvent(event));
  // The text repeats the enumerator's spelling letter for letter, so changing one means changing
  // the other.
  EXPECT_EQ(toString(bridge::HttpResponseStatus::serverNotRechable),
            "HttpResponseStatus.serverNotRechable");
}

TEST(HttpModels, RequestConstantIsEightPrintableCharacters) {
  const auto& bytes = bridge::httpRequestConstantBytes();
  ASSERT_EQ(bytes.size(), 8U);
  for (std::uint8_t byte : bytes) {
    // The range is visible ASCII: 0x20, the space, lies just below it and 0x7f, the delete control
    // character, just above.
    EXPECT_GE(byte, 0x21);
    EXPECT_LE(byte, 0x7e);
  }
}

}  // namespace
}  // namespace rododez::testing
