#include "bridge/api/cx_wrapper_api.h"
#include "bridge/domain/corvex_api.h"
#include "bridge/transport_fixture.h"
#include "bridge_events_generated.h"
#include "bridge_events_objects.h"
#include "core_lifecycle_objects.h"
#include "core_login_objects.h"
#include "core_properties_objects.h"
#include "fakes/standin_client.h"

#include <QCoroTask>
#include <QJsonArray>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace rododez::testing {
namespace {

using bridge::SendResult;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Awaits a send and keeps its result, noting in the journal when the continuation ran.
QCoro::Task<void> awaitInto(QCoro::Task<SendResult> pending, std::optional<SendResult>* out,
                            std::vector<std::string>* journal = nullptr) {
  // Runs up to this point at the call and resumes when the wait ends, writing through `out` and
  // `journal`. Both must therefore still exist when the wait completes, or when the API is closed
  // and fails it.
  SendResult result = co_await pending;
  if (journal != nullptr) {
    // A success may carry a null event, when the request expects no reply; the id is read only
    // from a real one.
    journal->push_back(result.has_value() && *result
                           ? "waiter:" + std::to_string(static_cast<std::int32_t>((*result)->id()))
                           : std::string("waiter:error"));
  }
  *out = std::move(result);
}

events::DevEchoEventT echoOf(std::vector<std::uint8_t> data) {
  events::DevEchoEventT echo;
  echo.echoedData = std::move(data);
  return echo;
}

// The Qt messages written while it exists, with their kinds.
class MessageCapture {
 public:
  // Qt takes a plain function pointer as its handler, so the static `record` finds the live object
  // through `current_`. That allows one capture at a time. Messages are kept here and not passed
  // on to the previous handler while the capture exists.
  MessageCapture() : previous_(qInstallMessageHandler(&MessageCapture::record)) { current_ = this; }
  ~MessageCapture() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  std::vector<std::pair<QtMsgType, QString>> messages;

 private:
  static void record(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (current_ != nullptr) current_->messages.emplace_back(type, text);
  }
  static inline MessageCapture* current_ = nullptr;
  QtMessageHandler previous_;
};

// Holds the requests since the last clearRecords; SetUp clears them, so a freshly created API
// shows just its port announcement.
QJsonArray recordedRequests() {
  return standinControl({{"command", "status"}}).value("requests").toArray();
}

// The port the last recorded request named for its reply.
std::int64_t lastRequestPort() {
  // Call it right after the send it concerns, before another request is recorded. The port is text
  // in the status and is converted back to 64 bits.
  return recordedRequests().last().toObject().value("replyPort").toString().toLongLong();
}

// The engine answers on `port` once more, as a late reply; whether the port took it.
bool postLateReply(std::int64_t port) {
  // The event is a login result whatever the port's request was. Only the acceptance matters, so
  // the result is returned instead of asserted, unlike in standinPostEvent.
  return standinControl(
             {{"command", "postEvent"},
              {"eventId", 53},
              {"bytes", QString::fromLatin1(packEvent(events::LoginResultEventT{}).toBase64())},
              {"port", QString::number(port)}})
      .value("ok")
      .toBool();
}

// The engine answers a login on the long-lived port with this retry counter; delivered at once.
void answerLogin(std::int32_t retryCounter) {
  events::LoginResultEventT result;
  // Tests use the counter as a mark to tell which of several login results a waiter received.
  result.retryCounter = retryCounter;
  standinPostEvent(53, packEvent(result));
  deliverPosted();
}

struct FolderCase {
  std::optional<QString> storage;
  std::optional<QString> logs;
  QString storageText;
  QString logText;
};

void PrintTo(const FolderCase& folders, std::ostream* out) {
  *out << "storage '" << folders.storageText.toStdString() << "', logs '"
       << folders.logText.toStdString() << "'";
}

class CreationTest : public TransportTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(CreationTest, HandsTheFolderTextsToTheEngineUnexpanded) {
  const FolderCase& folders = GetParam();
  auto api = createApi(folders.storage, folders.logs);
  ASSERT_TRUE(api);
  const QJsonObject status = standinControl({{"command", "status"}});
  // An absent folder arrives as empty text. "A" and "B" arrive as "%AppData%\A" and "%Temp%\B",
  // with the variables still unexpanded.
  EXPECT_EQ(status.value("storageFolder").toString(), folders.storageText);
  EXPECT_EQ(status.value("logFolder").toString(), folders.logText);
}

INSTANTIATE_TEST_SUITE_P(Folders, CreationTest,
                         ::testing::Values(FolderCase{std::nullopt, std::nullopt, "", ""},
                                           FolderCase{QString("A"), QString("B"), "%AppData%\\A",
                                                      "%Temp%\\B"}));

TEST_F(TransportTest, CreationAnnouncesTheLongLivedPortAndSetsTheLevelToOne) {
  ::testing::internal::CaptureStdout();
  auto api = createApi();
  // The capture ends before the first ASSERT, since an early return would otherwise leave stdout
  // captured for the tests that follow.
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(api);

  const QJsonArray requests = recordedRequests();
  ASSERT_EQ(requests.size(), 1);
  const QJsonObject announcement = requests.at(0).toObject();
  EXPECT_EQ(announcement.value("eventId").toInt(), 10009);
  EXPECT_FALSE(announcement.value("sync").toBool());
  const QByteArray bytes =
      QByteArray::fromBase64(announcement.value("bytes").toString().toLatin1());
  const auto* table = flatbuffers::GetRoot<schema::SetReplyPortEvent>(bytes.constData());
  EXPECT_EQ(table->replyPort(), api->wrapper().replyPortNumber());
  const QJsonObject status = standinControl({{"command", "status"}});
  EXPECT_EQ(status.value("replyPort").toString().toLongLong(), api->wrapper().replyPortNumber());

  // SetUp left the level at 3, so exactly one call was needed to bring it to 1.
  EXPECT_EQ(status.value("logSeverity").toInt(), 1);
  EXPECT_EQ(status.value("setLogSeverityCalls").toInt(), 1);
  // The announcement's own line is written while the engine's level is still 3, so it is dropped.
  EXPECT_THAT(programLogLines(), ElementsAre(LogLine{2, "CorvexApi", "Initialized the Wrapper"}));

  EXPECT_THAT(printed, StartsWith("CxWrapper API initialized, mode: CommunicationMode.byPort, "
                                  "durations: {created: +"));
  EXPECT_THAT(printed, HasSubstr(" \u03bcs, initialized: +"));
  EXPECT_THAT(printed, HasSubstr(" \u03bcs, producers: +"));
  EXPECT_THAT(printed, ::testing::MatchesRegex(".* μs}, total: [0-9]+ ms\n"));
}

TEST_F(TransportTest, LevelAlreadyOneIsNotSetAgain) {
  // Must come before createApi, which compares the level during creation. The zero below also
  // shows that this control command is not counted as a call.
  standinControl({{"command", "setLogSeverity"}, {"value", 1}});
  auto api = createApi();
  ASSERT_TRUE(api);
  const QJsonObject status = standinControl({{"command", "status"}});
  EXPECT_EQ(status.value("setLogSeverityCalls").toInt(), 0);
  // At level 1 the announcement's line is written too.
  EXPECT_THAT(programLogLines(),
              ElementsAre(LogLine{1, "CxWrapperAPI",
                                  "Finished event(id: 10009, sync: false). Durations: disabled"},
                          LogLine{2, "CorvexApi", "Initialized the Wrapper"}));
}

TEST_F(TransportTest, SynchronousRoundTripGoesOnlyToTheCaller) {
  auto api = createApi();
  ASSERT_TRUE(api);
  RecordingListener listener({10011});
  api->addListener(&listener);
  // Drops the announcement's request and the creation log lines, so the counts below cover the
  // echo alone.
  standinControl({{"command", "clearRecords"}});

  const SendResult reply = QCoro::waitFor(api->send(echoOf({1, 2, 3})));

  auto echo = bridge::replyAs<events::DevEchoEventT>(reply);
  ASSERT_TRUE(echo.has_value()) << reply.error().describe();
  EXPECT_EQ((*echo)->echoedData, (std::vector<std::uint8_t>{1, 2, 3}));
  // The listener subscribes to exactly this id, so its silence shows that a reply on a request's
  // own port bypasses listeners.
  EXPECT_TRUE(listener.received.empty());
  const QJsonArray requests = recordedRequests();
  ASSERT_EQ(requests.size(), 1);
  EXPECT_TRUE(requests.at(0).toObject().value("sync").toBool());
  EXPECT_THAT(programLogLines(),
              ElementsAre(LogLine{1, "CxWrapperAPI",
                                  "Finished event(id: 10011, sync: true). Durations: disabled"}));
}

TEST_F(TransportTest, SynchronousRequestTakesTheFirstMessageOnItsPortWhateverItsId) {
  auto api = createApi();
  ASSERT_TRUE(api);
  std::optional<SendResult> reply;
  auto waiting = awaitInto(api->send(events::StartEventT{}), &reply);
  const QJsonArray requests = recordedRequests();
  const std::int64_t port = requests.last().toObject().value("replyPort").toString().toLongLong();
  // Both messages are posted before the event loop turns, while the port is still open. A start
  // request thus gets a login result (53) first and a PIN-change result (55) second, and the first
  // one ends the wait although neither is a start result.
  standinPostEvent(53, packEvent(events::LoginResultEventT{}), port);
  standinPostEvent(55, packEvent(events::ChangePinResultEventT{}), port);
  deliverPosted();
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(bridge::replyAs<events::LoginResultEventT>(*reply).has_value());
}

TEST_F(TransportTest, ALateMessageToAnAnsweredRequestPortNeverReachesTheNextRequest) {
  auto api = createApi();
  ASSERT_TRUE(api);
  std::optional<SendResult> first;
  auto firstWaiting = awaitInto(api->send(events::StartEventT{}), &first);
  const std::int64_t firstPort = lastRequestPort();
  // Delivering this reply completes the first request and closes its port, which the late reply
  // further down depends on.
  standinPostEvent(48, packEvent(events::StartResultEventT{}), firstPort);
  deliverPosted();
  ASSERT_TRUE(first.has_value());

  std::optional<SendResult> second;
  auto secondWaiting = awaitInto(api->send(events::RestartEventT{}), &second);
  const std::int64_t secondPort = lastRequestPort();
  EXPECT_NE(secondPort, firstPort);
  // The engine answers the first request again: its port is closed and refuses the message.
  EXPECT_FALSE(postLateReply(firstPort));
  deliverPosted();
  // The refused message must not have completed the second request; only the reply on its own port
  // does that below.
  EXPECT_FALSE(second.has_value());
  standinPostEvent(95, packEvent(events::RestartResultEventT{}), secondPort);
  deliverPosted();
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(bridge::replyAs<events::RestartResultEventT>(*second).has_value());
}

TEST_F(TransportTest, SynchronousRequestsInFlightTogetherEachTakeOnlyTheReplyOnTheirOwnPort) {
  auto api = createApi();
  ASSERT_TRUE(api);
  std::optional<SendResult> first;
  auto firstWaiting = awaitInto(api->send(events::StartEventT{}), &first);
  const std::int64_t firstPort = lastRequestPort();
  std::optional<SendResult> second;
  auto secondWaiting = awaitInto(api->send(events::RestartEventT{}), &second);
  const std::int64_t secondPort = lastRequestPort();
  // The rest of the test addresses replies by port alone, so equal numbers would make it
  // meaningless.
  ASSERT_NE(firstPort, secondPort);

  // Answered in the other order.
  standinPostEvent(95, packEvent(events::RestartResultEventT{}), secondPort);
  deliverPosted();
  ASSERT_TRUE(second.has_value());
  // With both requests open, answering the second must leave the first waiting: there is no queue
  // in which the oldest request takes the next reply.
  EXPECT_FALSE(first.has_value());
  standinPostEvent(48, packEvent(events::StartResultEventT{}), firstPort);
  deliverPosted();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(bridge::replyAs<events::RestartResultEventT>(*second).has_value());
  EXPECT_TRUE(bridge::replyAs<events::StartResultEventT>(*first).has_value());

  // Both answered: the next requests get numbers neither had, and late answers on the old
  // numbers reach nobody.
  std::optional<SendResult> third;
  auto thirdWaiting = awaitInto(api->send(events::StartEventT{}), &third);
  const std::int64_t thirdPort = lastRequestPort();
  std::optional<SendResult> fourth;
  auto fourthWaiting = awaitInto(api->send(events::RestartEventT{}), &fourth);
  const std::int64_t fourthPort = lastRequestPort();
  for (const std::int64_t old : {firstPort, secondPort}) {
    EXPECT_NE(thirdPort, old);
    EXPECT_NE(fourthPort, old);
    EXPECT_FALSE(postLateReply(old));
  }
  deliverPosted();
  // The event loop has turned after the late replies, so a message that had slipped through would
  // have shown up here.
  EXPECT_FALSE(third.has_value());
  EXPECT_FALSE(fourth.has_value());
  standinPostEvent(48, packEvent(events::StartResultEventT{}), thirdPort);
  standinPostEvent(95, packEvent(events::RestartResultEventT{}), fourthPort);
  deliverPosted();
  ASSERT_TRUE(third.has_value());
  ASSERT_TRUE(fourth.has_value());
  EXPECT_TRUE(bridge::replyAs<events::StartResultEventT>(*third).has_value());
  EXPECT_TRUE(bridge::replyAs<events::RestartResultEventT>(*fourth).has_value());
}

TEST_F(TransportTest, AsynchronousRoundTripReachesListenersAndTheWait) {
  auto api = createApi();
  ASSERT_TRUE(api);
  RecordingListener listener({10011});
  api->addListener(&listener);
  standinControl({{"command", "clearRecords"}});

  // Called on the wrapper with the reply id spelled out, because send() would take the synchronous
  // path for an echo, as the round trip above shows.
  const SendResult reply =
      QCoro::waitFor(api->wrapper().sendQvEventAsync(echoOf({9, 8}), {{10011}}));

  auto echo = bridge::replyAs<events::DevEchoEventT>(reply);
  ASSERT_TRUE(echo.has_value()) << reply.error().describe();
  EXPECT_EQ((*echo)->echoedData, (std::vector<std::uint8_t>{9, 8}));
  ASSERT_EQ(listener.received.size(), 1U);
  // Compares shared pointers, not contents: the listener and the waiter hold the very same decoded
  // event. Neither may rely on having a copy of its own.
  EXPECT_EQ(listener.received.front(), *reply);
  // The request is logged as finished before its reply arrives, since an asynchronous send is done
  // once handed over.
  EXPECT_THAT(
      programLogLines(),
      ElementsAre(
          LogLine{1, "CxWrapperAPI", "Finished event(id: 10011, sync: false). Durations: disabled"},
          LogLine{2, "UI.CorvexApi", "event received in corvex Instance of 'DevEchoEventT'"}));
}

TEST_F(TransportTest, ListenersComeFirstAndReleasedContinuationsRunBeforeTheNextMessage) {
  auto api = createApi();
  ASSERT_TRUE(api);
  std::vector<std::string> journal;
  RecordingListener listener({53, 55}, &journal);
  api->addListener(&listener);
  std::optional<SendResult> login;
  auto waiting = awaitInto(api->send(events::LoginEventT{}), &login, &journal);

  // Both replies are queued before the loop turns, so the order is the transport's own. If
  // released waiters were put off until the queue was empty, the journal would read listener:53,
  // listener:55, waiter:53.
  standinPostEvent(53, packEvent(events::LoginResultEventT{}));
  standinPostEvent(55, packEvent(events::ChangePinResultEventT{}));
  deliverPosted();

  EXPECT_THAT(journal, ElementsAre("listener:53", "waiter:53", "listener:55"));
}

TEST_F(TransportTest, TwoWaitsForTheSameIdBothTakeTheFirstReply) {
  auto api = createApi();
  ASSERT_TRUE(api);
  std::optional<SendResult> first;
  std::optional<SendResult> second;
  auto a = awaitInto(api->send(events::LoginEventT{}), &first);
  auto b = awaitInto(api->send(events::LoginEventT{}), &second);
  // One message is posted for two waits. An id match releases every wait for that id, not just the
  // oldest, and both results point to the same event.
  answerLogin(4);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->has_value() && second->has_value());
  EXPECT_EQ(**first, **second);
  EXPECT_EQ(api->wrapper().pendingAsyncWaits(), 0U);
}

TEST_F(TransportTest, ListenerAddedTwiceGetsEachEventOnceAndRemovingAStrangerChangesNothing) {
  auto api = createApi();
  ASSERT_TRUE(api);
  RecordingListener listener({53});
  RecordingListener stranger({53});
  api->addListener(&listener);
  api->addListener(&listener);
  // The stranger subscribes to 53 but was never added. Removing it must neither fail nor take the
  // real listener off.
  api->removeListener(&stranger);
  standinPostEvent(53, packEvent(events::LoginResultEventT{}));
  deliverPosted();
  EXPECT_EQ(listener.received.size(), 1U);
  EXPECT_TRUE(stranger.received.empty());

  // One removal is enough although the listener was added twice, so the second add left no entry
  // behind.
  api->removeListener(&listener);
  standinPostEvent(53, packEvent(events::LoginResultEventT{}));
  deliverPosted();
  EXPECT_EQ(listener.received.size(), 1U);
}

TEST_F(TransportTest, ThrowingListenerDoesNotStopOtherListenersOrTheWaits) {
  auto api = createApi();
  ASSERT_TRUE(api);
  RecordingListener thrower({53});
  thrower.onEvent = [](const events::EventT&) { throw std::runtime_error("listener broke"); };
  RecordingListener calm({53});
  // The thrower is added first, so an exception that escaped the dispatch loop would keep the
  // event from `calm` and from the waiting login.
  api->addListener(&thrower);
  api->addListener(&calm);
  std::optional<SendResult> login;
  std::optional<SendResult> pinChange;
  auto a = awaitInto(api->send(events::LoginEventT{}), &login);
  auto b = awaitInto(api->send(events::ProvideSetNewPinEventT{}), &pinChange);

  {
    // The scope limits the capture to this one delivery and restores the previous handler before
    // the remaining checks.
    MessageCapture capture;
    standinPostEvent(53, packEvent(events::LoginResultEventT{}));
    deliverPosted();
    // Told as a warning, which the program keeps (it drops only debug lines).
    const auto told = std::ranges::count_if(capture.messages, [](const auto& message) {
      return message.first == QtWarningMsg && message.second.contains("Event listener failed on") &&
             message.second.contains("listener broke");
    });
    EXPECT_EQ(told, 1) << capture.messages.size() << " messages";
  }

  EXPECT_EQ(calm.received.size(), 1U);
  // RecordingListener stores the event before it calls onEvent, so the thrower has one recorded
  // too.
  EXPECT_EQ(thrower.received.size(), 1U);
  ASSERT_TRUE(login.has_value());
  EXPECT_TRUE(bridge::replyAs<events::LoginResultEventT>(*login).has_value());
  // The failure concerns one listener only. The wait for 55 must stay pending and not be failed
  // along with it.
  EXPECT_FALSE(pinChange.has_value());
  // Closing fails the PIN change's wait, whose waiter writes into `pinChange`: close while it
  // is still there.
  api.reset();
  EXPECT_TRUE(pinChange.has_value());
}

TEST_F(TransportTest, ErrorTextOnTheLongLivedPortEndsEveryPendingWait) {
  auto api = createApi();
  ASSERT_TRUE(api);
  std::optional<SendResult> login;
  std::optional<SendResult> pinChange;
  auto a = awaitInto(api->send(events::LoginEventT{}), &login);
  auto b = awaitInto(api->send(events::ProvideSetNewPinEventT{}), &pinChange);

  standinPostError("engine is out of order");
  deliverPosted();

  // An error text names no event id, so it cannot be matched to one request; each wait on the
  // long-lived port ends with that same text.
  const events::EventError expected = events::EventError::state("engine is out of order");
  ASSERT_TRUE(login && pinChange);
  ASSERT_FALSE(login->has_value());
  ASSERT_FALSE(pinChange->has_value());
  EXPECT_EQ(login->error(), expected);
  EXPECT_EQ(pinChange->error(), expected);
  EXPECT_EQ(api->wrapper().pendingAsyncWaits(), 0U);
}

// An engine restart ends the waits for the old instance as cancelled: the asynchronous ones when
// the engine restarted on its own, every one when the program restarts it. A reply of the new
// instance then reaches only a request made to it, on either path.
TEST_F(TransportTest, AnEngineRestartEndsThePendingWaitsAsCancelled) {
  auto api = createApi();
  ASSERT_TRUE(api);
  using Pending = bridge::CxWrapperApiImpl::PendingRequests;
  std::optional<SendResult> login;
  std::optional<SendResult> dataEntry;
  auto a = awaitInto(api->send(events::LoginEventT{}), &login);
  auto b = awaitInto(api->send(events::GetDataEntryEventT{}), &dataEntry);
  // The data entry request was sent last, so this is its own port; the login waits on the
  // long-lived one and has none to read here.
  const std::int64_t oldPort =
      recordedRequests().last().toObject().value("replyPort").toString().toLongLong();
  deliverPosted();

  // The login's continuation runs inside this call: its result is checked next without turning the
  // event loop.
  api->cancelPendingRequests(Pending::asynchronous);
  ASSERT_TRUE(login.has_value());
  ASSERT_FALSE(login->has_value());
  EXPECT_EQ(login->error().kind, events::ErrorKind::Cancelled);
  EXPECT_FALSE(dataEntry.has_value()) << "a wait on its own port stays";
  EXPECT_EQ(api->wrapper().pendingAsyncWaits(), 0U);

  // The next login takes the next login result.
  std::optional<SendResult> nextLogin;
  auto c = awaitInto(api->send(events::LoginEventT{}), &nextLogin);
  events::LoginResultEventT result;
  // The 7 marks this reply, so the check below proves that the new login received it and not the
  // cancellation of the old one.
  result.retryCounter = 7;
  standinPostEvent(53, packEvent(result));
  deliverPosted();
  ASSERT_TRUE(nextLogin.has_value());
  const auto reply = bridge::replyAs<events::LoginResultEventT>(*nextLogin);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ((*reply)->retryCounter, 7);

  // Now the wait on its own port ends as well, and that port closes with it, so the old number
  // refuses messages from here on.
  api->cancelPendingRequests(Pending::all);
  ASSERT_TRUE(dataEntry.has_value());
  ASSERT_FALSE(dataEntry->has_value());
  EXPECT_EQ(dataEntry->error().kind, events::ErrorKind::Cancelled);

  // The old instance's late answer reaches nobody; the next request takes its own.
  std::optional<SendResult> start;
  auto d = awaitInto(api->send(events::StartEventT{}), &start);
  const std::int64_t newPort =
      recordedRequests().last().toObject().value("replyPort").toString().toLongLong();
  EXPECT_NE(newPort, oldPort);
  const QJsonObject late{
      {"command", "postEvent"},
      {"eventId", 55},
      {"bytes", QString::fromLatin1(packEvent(events::ChangePinResultEventT{}).toBase64())},
      {"port", QString::number(oldPort)}};
  EXPECT_FALSE(standinControl(late).value("ok").toBool()) << "the old port is closed";
  deliverPosted();
  // Still empty after a loop turn: the start request has its own port and saw nothing of the late
  // answer.
  EXPECT_FALSE(start.has_value());
  standinPostEvent(48, packEvent(events::StartResultEventT{}), newPort);
  deliverPosted();
  ASSERT_TRUE(start.has_value());
  EXPECT_TRUE(bridge::replyAs<events::StartResultEventT>(*start).has_value());
}

TEST_F(TransportTest, AnsweredAsynchronousWaitsServeLaterRequestsWithoutTakingOthersReplies) {
  // The first wait is answered and its caller resumed, so the next request may take it over;
  // the second is still pending and keeps waiting for its own id only.
  auto api = createApi();
  ASSERT_TRUE(api);
  std::optional<SendResult> login;
  std::optional<SendResult> pinChange;
  auto a = awaitInto(api->send(events::LoginEventT{}), &login);
  auto b = awaitInto(api->send(events::ProvideSetNewPinEventT{}), &pinChange);
  answerLogin(1);
  ASSERT_TRUE(login.has_value() && login->has_value());
  EXPECT_FALSE(pinChange.has_value());

  // Each round starts a fresh login while the PIN change stays pending. In round 2, turning the
  // loop before anything is posted shows that the new wait does not complete at once with the
  // earlier reply, counter 1; only answerLogin(2) ends it, and with counter 2.
  for (int round = 2; round <= 4; ++round) {
    std::optional<SendResult> again;
    auto c = awaitInto(api->send(events::LoginEventT{}), &again);
    deliverPosted();
    EXPECT_FALSE(again.has_value()) << "round " << round;
    answerLogin(round);
    ASSERT_TRUE(again.has_value() && again->has_value()) << "round " << round;
    const auto typed = bridge::replyAs<events::LoginResultEventT>(*again);
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ((*typed)->retryCounter, round);
    EXPECT_FALSE(pinChange.has_value()) << "round " << round;
  }
  // The one wait left is the PIN change, so the four answered logins no longer count as pending.
  EXPECT_EQ(api->wrapper().pendingAsyncWaits(), 1U);
  standinPostEvent(55, packEvent(events::ChangePinResultEventT{}));
  deliverPosted();
  ASSERT_TRUE(pinChange.has_value());
  EXPECT_TRUE(bridge::replyAs<events::ChangePinResultEventT>(*pinChange).has_value());
  // The first caller's result is its own, not overwritten by the later rounds.
  EXPECT_EQ((*bridge::replyAs<events::LoginResultEventT>(*login))->retryCounter, 1);
  EXPECT_EQ(api->wrapper().pendingAsyncWaits(), 0U);
}

TEST_F(TransportTest, WaitIsCompletedByTheDecodedTableNotBySlotZero) {
  auto api = createApi();
  ASSERT_TRUE(api);
  std::optional<SendResult> login;
  std::optional<SendResult> pinChange;
  auto a = awaitInto(api->send(events::LoginEventT{}), &login);
  auto b = awaitInto(api->send(events::ProvideSetNewPinEventT{}), &pinChange);

  // A PIN-change result table that claims to be a login result in its slot 0.
  events::ChangePinResultEventT misleading;
  // The table's own id field says 53 while the message is posted as 55. Matching on the field
  // would complete the login with a PIN-change event; the decoded type must decide.
  misleading.eventid = static_cast<events::EventId>(53);
  standinPostEvent(55, packEvent(misleading));
  deliverPosted();

  EXPECT_FALSE(login.has_value());
  ASSERT_TRUE(pinChange.has_value());
  EXPECT_TRUE(bridge::replyAs<events::ChangePinResultEventT>(*pinChange).has_value());
  // Asking for the wrong type yields an error of kind Type, so a caller can test for a mismatch
  // instead of casting blindly.
  const auto wrongType = bridge::replyAs<events::LoginResultEventT>(*pinChange);
  ASSERT_FALSE(wrongType.has_value());
  EXPECT_EQ(wrongType.error().kind, events::ErrorKind::Type);
  // The login still waits; closing fails it while `login` is still there to take the result.
  api.reset();
  EXPECT_TRUE(login.has_value());
}

TEST_F(TransportTest, RequestWithoutReplyIdsRegistersNoWait) {
  auto api = createApi();
  ASSERT_TRUE(api);
  standinControl({{"command", "setLogSeverity"}, {"value", 1}});
  api->wrapper().setLogLevel(schema::LogSeverity::k1);
  // Cleared after the level changes, so that only what the cancel request causes is left to
  // compare.
  standinControl({{"command", "clearRecords"}});

  std::optional<SendResult> cancel;
  auto waiting = awaitInto(api->send(events::CancelEventT{}), &cancel);

  ASSERT_TRUE(cancel.has_value());
  ASSERT_TRUE(cancel->has_value());
  // Success with a null event: the request was sent and there is nothing to wait for. Code that
  // takes such a result must check the pointer before using it. The result is also there without
  // any loop turn.
  EXPECT_EQ(**cancel, nullptr);
  EXPECT_EQ(api->wrapper().pendingAsyncWaits(), 0U);
  EXPECT_THAT(programLogLines(),
              ElementsAre(LogLine{1, "CxWrapperAPI",
                                  "Finished event(id: 1, sync: false). Durations: disabled"}));
}

TEST_F(TransportTest, DestroyingTheTransportFailsEveryPendingWaitAndRefusesLaterSends) {
  auto api = createApi();
  ASSERT_TRUE(api);
  std::optional<SendResult> login;
  std::optional<SendResult> dataEntry;
  std::optional<SendResult> afterClose;
  // The engine answers neither: the login waits on the long-lived port, the data entry on a port
  // of its own. The first waiter sends again while the transport closes.
  bridge::CorvexApi* raw = api.get();
  // The coroutine reaches its captures through the lambda object, which must outlive it; the named
  // variable keeps it alive past api.reset().
  auto loginThenSend = [&]() -> QCoro::Task<void> {
    auto sending = raw->send(events::LoginEventT{});
    login = co_await sending;
    auto again = raw->send(events::GetDataEntryEventT{});
    afterClose = co_await again;
  };
  auto a = loginThenSend();
  auto b = awaitInto(api->send(events::GetDataEntryEventT{}), &dataEntry);
  deliverPosted();
  ASSERT_FALSE(login.has_value());
  ASSERT_FALSE(dataEntry.has_value());

  // All three results must be in place when this returns, as the loop is not turned again. The
  // login's waiter resumes in here and its new send is refused at once; if that send were left
  // pending, `afterClose` would stay empty.
  api.reset();

  for (const auto* result : {&login, &dataEntry, &afterClose}) {
    ASSERT_TRUE(result->has_value());
    ASSERT_FALSE((*result)->has_value());
    // Closing reports State with a "closed" message, which keeps it apart from the Cancelled kind
    // that an engine restart gives.
    EXPECT_EQ((*result)->error().kind, events::ErrorKind::State);
    EXPECT_THAT((*result)->error().message, HasSubstr("closed"));
  }
}

TEST_F(TransportTest, TheStandInKeepsOnlyTheMostRecentReplyBlocks) {
  auto api = createApi();
  ASSERT_TRUE(api);
  RecordingListener listener({53});
  api->addListener(&listener);
  // More replies than the stand-in keeps blocks for, each delivered before the next is posted,
  // as the host does: every one still decodes.
  for (int i = 0; i < 300; ++i) {
    events::LoginResultEventT result;
    result.retryCounter = i;
    standinPostEvent(53, packEvent(result));
    // Delivering inside the loop matters: 300 replies posted in one go would outnumber the 256
    // blocks kept, and the oldest blocks would be gone before they were decoded.
    deliverPosted();
  }
  ASSERT_EQ(listener.received.size(), 300U);
  // The cast to a reference throws on a wrong type, so this checks the event's type along with its
  // counter, 299 for the last of 300.
  EXPECT_EQ(dynamic_cast<const events::LoginResultEventT&>(*listener.received.back()).retryCounter,
            299);
  const QJsonObject status = standinControl({{"command", "status"}});
  EXPECT_EQ(status.value("replyBlocksKept").toInt(), 256);
  api->removeListener(&listener);
}

// Bad input on the long-lived port, with a login (53) and a PIN change (55) waiting.
struct BadInputCase {
  // Also becomes the suffix of the test's name, so it has to be unique and made of letters, digits
  // or underscores.
  const char* name;
  // Kept as a function because the message can be posted only after the test has created the API
  // and its port.
  std::function<void()> post;
  bool endsLogin;
  bool endsPinChange;
  std::optional<events::EventError> error;  // checked when set
};

void PrintTo(const BadInputCase& bad, std::ostream* out) { *out << bad.name; }

class BadInputTest : public TransportTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInputTest, FailsExactlyTheWaitsItConcernsAndTheProgramGoesOn) {
  const BadInputCase& bad = GetParam();
  auto api = createApi();
  ASSERT_TRUE(api);
  RecordingListener listener({53, 55});
  api->addListener(&listener);
  std::optional<SendResult> login;
  std::optional<SendResult> pinChange;
  auto a = awaitInto(api->send(events::LoginEventT{}), &login);
  auto b = awaitInto(api->send(events::ProvideSetNewPinEventT{}), &pinChange);

  bad.post();
  deliverPosted();

  // Checks both directions: a wait that should have ended and did not fails the test, and so does
  // one that ended without being concerned.
  EXPECT_EQ(login.has_value(), bad.endsLogin);
  EXPECT_EQ(pinChange.has_value(), bad.endsPinChange);
  for (const auto* ended : {&login, &pinChange}) {
    if (!ended->has_value()) continue;
    // None of the bad messages may count as a reply, so a wait that ended must hold an error.
    ASSERT_FALSE((*ended)->has_value());
    if (bad.error) {
      EXPECT_EQ((*ended)->error(), *bad.error);
    }
  }
  EXPECT_TRUE(listener.received.empty());

  // Still running: the waits that were not concerned complete with their replies.
  standinPostEvent(53, packEvent(events::LoginResultEventT{}));
  // Both replies are posted in every case. A wait that already failed is no longer registered, so
  // for it the reply reaches the listener alone, which is why two events are expected whichever
  // waits had ended.
  standinPostEvent(55, packEvent(events::ChangePinResultEventT{}));
  deliverPosted();
  ASSERT_TRUE(login && pinChange);
  EXPECT_EQ(api->wrapper().pendingAsyncWaits(), 0U);
  EXPECT_EQ(listener.received.size(), 2U);
}

// The length is given because the text is binary: 4 bytes, 25 characters and the closing zero make
// 30. Read as a little-endian root offset, the first four bytes point far beyond the buffer, so
// decoding has to fail.
const QByteArray kGarbage("\x7f\xff\xff\xff garbage that is no table", 30);

// How much a bad message ends depends on what it still tells. Without a usable id, as with an
// error text or 16 bytes in place of 32, both waits end. With id 53 or 55 just that wait ends, and
// the null block is such a case: replyWords(53, 8, 0, 0) gives a length of 8 at address 0. Ids 279
// and 0 belong to neither wait, so nothing ends.
INSTANTIATE_TEST_SUITE_P(
    Messages, BadInputTest,
    ::testing::Values(
        BadInputCase{"ErrorText", [] { standinPostError("broken"); }, true, true,
                     events::EventError::state("broken")},
        BadInputCase{
            "ShortMessage", [] { standinPostRaw(QByteArray(16, '\1')); }, true, true,
            events::EventError::range("unexpected message size received from native port")},
        BadInputCase{"MalformedLoginResult", [] { standinPostEvent(53, kGarbage); }, true, false,
                     std::nullopt},
        BadInputCase{"MalformedPinChangeResult", [] { standinPostEvent(55, kGarbage); }, false,
                     true, std::nullopt},
        BadInputCase{"UnknownId", [] { standinPostEvent(279, kGarbage); }, false, false,
                     std::nullopt},
        BadInputCase{"IdWithoutTable",
                     [] { standinPostEvent(0, packEvent(events::CancelEventT{})); }, false, false,
                     std::nullopt},
        BadInputCase{"NullBlock", [] { standinPostRaw(replyWords(53, 8, 0, 0)); }, true, false,
                     events::EventError::state("Buffer pointer is NULL - the result has already "
                                               "been converted and freed.")}),
    [](const ::testing::TestParamInfo<BadInputCase>& param) {
      // Names each instance after its case, so a failure reads as NullBlock and not as an index.
      return std::string(param.param.name);
    });

}  // namespace
}  // namespace rododez::testing
