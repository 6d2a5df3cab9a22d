#pragma once

#include "bridge/api/native_corvex.h"
#include "bridge/api/producers/low_memory_observer.h"
#include "bridge/api/task_result.h"
#include "bridge/api/time_tracker.h"
#include "common_generated.h"
#include "events/event_base.h"
#include "events/event_error.h"
#include "platform/native_ports.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVarLengthArray>

#include <coroutine>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rododez::bridge {

// What every send yields: the reply's event object, or the error that ended the wait. The value
// is shared because one reply may complete several waits and reach the listeners as well. A
// request that no reply answers yields a null value at once.
using SendResult = TaskResult<std::shared_ptr<const events::EventT>>;

// The reply of a send as the object form the caller expects; a reply of another type (or none)
// is a type error, never an unchecked cast.
template <typename T>
std::expected<std::shared_ptr<const T>, events::EventError> replyAs(const SendResult& result) {
  if (!result.has_value()) return std::unexpected(result.error());
  auto typed = std::dynamic_pointer_cast<const T>(*result);
  if (!typed) {
    const std::string got = *result ? std::string((*result)->typeName()) : std::string("no reply");
    return std::unexpected(events::EventError::type("Expected a reply of type " +
                                                    std::string(T::kTypeName) + ", got " + got));
  }
  return typed;
}

// How the wrapper talks to the engine; the application only receives on native ports.
enum class CommunicationMode { byPort };

// "CommunicationMode.byPort"
QString communicationModeText(CommunicationMode mode);

// The ids that answer a request sent on the asynchronous path.
struct AsyncEventInfo {
  std::vector<std::int32_t> replyIds;
};

// Requests that go on the asynchronous path, with the ids of their replies. Any other request
// goes on the synchronous path.
const std::unordered_map<std::int32_t, AsyncEventInfo>& asyncEventInfo();

// Whoever takes the events that arrive on the long-lived port (and the ones the application
// produces itself).
class EventReceiver {
 public:
  virtual ~EventReceiver() = default;
  virtual void onReceive(const std::shared_ptr<const events::EventT>& event) = 0;
};

class CxWrapperApiImplByPort;

class CxWrapperApi {
 public:
  virtual ~CxWrapperApi() = default;

  // Loads and binds the engine, announces the long-lived reply port and starts the start-up
  // measurements. Prints the start-up line.
  static QCoro::Task<TaskResult<std::unique_ptr<CxWrapperApiImplByPort>>> init(
      QString storageFolder, QString logFolder);

  // Hands the event to the engine on the path the asynchronous table chooses and yields the
  // reply. The event is serialised and handed over before this returns; only the wait is
  // asynchronous.
  virtual QCoro::Task<SendResult> send(const events::EventT& event) = 0;

  // Writes one line to the engine's log when `severity` is at least the engine's level.
  virtual void log(std::int32_t severity, std::string_view tag, std::string_view message) = 0;

  [[nodiscard]] virtual schema::LogSeverity logLevel() const = 0;
  // Sets the engine's log level; nothing is called when it already has that level.
  virtual std::expected<void, events::EventError> setLogLevel(schema::LogSeverity level) = 0;

  virtual void setReceiver(EventReceiver* receiver) = 0;

  // Hands an event made inside the application to the receiver, when one is set.
  virtual void triggerProducedEvent(const std::shared_ptr<const events::EventT>& event) = 0;
};

// One request waiting for its reply. Completed once; resuming the awaiting coroutine happens
// right inside the delivery that completed it.
struct PendingWait {
  // Held in place: no request is answered by more than a few ids.
  QVarLengthArray<std::int32_t, 5> replyIds;
  std::optional<SendResult> result;
  std::coroutine_handle<> waiter;
  // The synchronous path's own port, open until its one message arrives, and opened again under
  // a new number when the wait is reused for a later request.
  std::optional<platform::ReceivePort> requestPort;

  void complete(SendResult value);
};

class CxWrapperApiImpl : public CxWrapperApi {
 public:
  ~CxWrapperApiImpl() override;

  QCoro::Task<SendResult> send(const events::EventT& event) override;
  void log(std::int32_t severity, std::string_view tag, std::string_view message) override;
  [[nodiscard]] schema::LogSeverity logLevel() const override { return logLevel_; }
  std::expected<void, events::EventError> setLogLevel(schema::LogSeverity level) override;
  void setReceiver(EventReceiver* receiver) override { receiver_ = receiver; }
  [[nodiscard]] EventReceiver* receiver() const { return receiver_; }
  void triggerProducedEvent(const std::shared_ptr<const events::EventT>& event) override;

  // The two paths, also for callers that pick the path themselves (tests, benchmarks).
  QCoro::Task<SendResult> sendQvEventSync(const events::EventT& event);
  QCoro::Task<SendResult> sendQvEventAsync(const events::EventT& event, const AsyncEventInfo& info);
  // Waits, without sending anything, for the next item on the long-lived port that a request
  // answered by `replyIds` would take (for a caller that must pass over a reply meant for
  // someone else).
  QCoro::Task<SendResult> awaitAsyncReply(std::vector<std::int32_t> replyIds);

  [[nodiscard]] std::int64_t replyPortNumber() const { return longLivedPort_->number(); }
  [[nodiscard]] std::size_t pendingAsyncWaits() const { return asyncWaits_.size(); }

  // Fails every pending wait and refuses every later send; done by the destructor at the latest.
  void close();

  // Which waits an engine restart ends.
  enum class PendingRequests : std::uint8_t { asynchronous, all };
  // The engine restarted: whatever it was asked before will never be answered, and a reply of
  // the new instance belongs to a later request. Each of these waits ends at once as cancelled
  // (`ErrorKind::Cancelled`); sends go on as before.
  void cancelPendingWaits(PendingRequests which);

  // `log` for a tag and a message made of pieces, each written straight into the block handed
  // to the engine, so a line costs no text of its own.
  void logPieces(std::int32_t severity, std::initializer_list<std::string_view> tag,
                 std::initializer_list<std::string_view> message);

  static constexpr std::string_view kLogTag = "CxWrapperAPI";
  static constexpr std::int32_t kRequestLogSeverity = 1;

 protected:
  CxWrapperApiImpl() = default;
  std::expected<void, events::EventError> construct(const QString& storageFolder,
                                                    const QString& logFolder);
  virtual void handleLongLivedMessage(const platform::PortMessage& message) = 0;

  // Completes the asynchronous waits an item concerns: an item whose message named a readable
  // event id (a decoded event, or a failure to decode it) the waits that list that id; any
  // other error every pending wait.
  void deliverToWaits(const SendResult& item, std::optional<std::int64_t> messageEventId);

  // Sends the reply-port announcement and schedules the start-up measurements.
  void setReplyPortEvent();
  void extractMeasurementValues();

  std::unique_ptr<NativeCorvex> corvex_;
  std::unique_ptr<platform::ReceivePort> longLivedPort_;
  EventReceiver* receiver_ = nullptr;
  schema::LogSeverity logLevel_ = schema::LogSeverity::k0;
  // The asynchronous waits still pending, in the order they were registered.
  std::vector<std::shared_ptr<PendingWait>> asyncWaits_;
  // Every asynchronous wait made so far: one that only this list holds any more is reused for the
  // next asynchronous request, so a steady run of requests allocates none.
  std::vector<std::shared_ptr<PendingWait>> asyncWaitsMade_;
  // The synchronous waits with their ports, so a close can fail the ones in flight. A wait that
  // only this list holds any more is reused, port and all, for the next synchronous request.
  std::vector<std::shared_ptr<PendingWait>> syncWaits_;
  bool closed_ = false;
  std::optional<LowMemoryEventProducer::HandlerId> producerHandler_;
  // Context of the deferred start-up work, so none of it runs after the wrapper is gone.
  std::unique_ptr<QObject> context_;

 private:
  void writeFinishedLine(std::int32_t eventId, bool sync);
  // A synchronous wait with its port open under a number no earlier request had.
  std::shared_ptr<PendingWait> takeSyncWait();
  // An asynchronous wait for `ids`, registered as pending.
  std::shared_ptr<PendingWait> takeAsyncWait(std::span<const std::int32_t> ids);
};

class CxWrapperApiImplByPort final : public CxWrapperApiImpl {
 public:
  static std::expected<std::unique_ptr<CxWrapperApiImplByPort>, events::EventError> create(
      const QString& storageFolder, const QString& logFolder);

  static constexpr CommunicationMode kMode = CommunicationMode::byPort;

 private:
  friend class CxWrapperApi;
  CxWrapperApiImplByPort() = default;
  void handleLongLivedMessage(const platform::PortMessage& message) override;
};

// An error of the event layer as the transport hands it on: the four basic kinds unchanged,
// anything else as an argument error carrying its text.
events::EventError asTransportError(events::EventError error);

}  // namespace rododez::bridge
