#include "bridge/api/cx_wrapper_api.h"

#include "bridge/api/object_converter/native_result.h"
#include "bridge/api/object_converter/qv_event.h"
#include "bridge_events_objects.h"
#include "common_objects.h"
#include "events/enum_value.h"
#include "platform/task_allocator.h"

#include <QDebug>
#include <QMetaObject>
#include <QSettings>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iostream>
#include <iterator>
#include <span>
#include <utility>

namespace rododez::bridge {
namespace {

// Awaits a pending wait; resumed by whoever completes it, inside that call.
struct ReplyAwaiter {
  std::shared_ptr<PendingWait> wait;
  [[nodiscard]] bool await_ready() const noexcept { return wait->result.has_value(); }
  void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiter = handle; }
  SendResult await_resume() {
    SendResult result = std::move(*wait->result);
    // Let go at once, so a synchronous wait can serve the caller's next request.
    wait.reset();
    return result;
  }
};

QCoro::Task<SendResult> awaitReply(std::shared_ptr<PendingWait> wait) {
  // Named, never a temporary: GCC 12 destroys a temporary awaiter of a co_await inside co_return
  // twice, which releases the wait once too often.
  ReplyAwaiter awaiter{std::move(wait)};
  SendResult result = co_await awaiter;
  co_return result;
}

events::EventError closedError() {
  return events::EventError::state("The engine connection was closed before the reply came");
}

events::EventError cancelledError() {
  return events::EventError::cancelled("The engine restarted before the reply came");
}

QCoro::Task<SendResult> readyResult(SendResult result) { co_return result; }

// A text in a block of the shared allocator, made of pieces: the engine takes it over with the
// call. Null when the allocator has no memory.
char* toNativeUtf8(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  auto* block = static_cast<char*>(rdzTaskMemAlloc(size + 1));
  if (block == nullptr) return nullptr;
  char* end = block;
  for (const std::string_view piece : pieces) {
    if (!piece.empty()) std::memcpy(end, piece.data(), piece.size());
    end += piece.size();
  }
  *end = '\0';
  return block;
}

bool containsId(std::span<const std::int32_t> ids, std::int64_t id) {
  return std::ranges::any_of(ids, [id](std::int32_t candidate) { return candidate == id; });
}

struct Measurement {
  schema::MeasurementType type;
  const char* key;  // nullptr: decided at once
};

constexpr Measurement kMeasurements[] = {
    {static_cast<schema::MeasurementType>(0), "init_provider_lib_load_duration"},
    {static_cast<schema::MeasurementType>(1), "init_jni_duration"},
    {static_cast<schema::MeasurementType>(2), nullptr},
    {static_cast<schema::MeasurementType>(3), nullptr},
    {static_cast<schema::MeasurementType>(4), "native_lib_size"},
};

}  // namespace

QString communicationModeText(CommunicationMode mode) {
  switch (mode) {
    case CommunicationMode::byPort: return QStringLiteral("CommunicationMode.byPort");
  }
  return {};
}

const std::unordered_map<std::int32_t, AsyncEventInfo>& asyncEventInfo() {
  static const std::unordered_map<std::int32_t, AsyncEventInfo> table{
      {1, {{}}},     {2, {{28, 23, 83, 80, 171}}},
      {3, {{25}}},   {4, {{54}}},
      {5, {{29}}},   {6, {{30}}},
      {7, {{31}}},   {8, {{32}}},
      {9, {{33}}},   {10, {{56}}},
      {11, {{34}}},  {12, {{35}}},
      {13, {{52}}},  {14, {{}}},
      {15, {{39}}},  {16, {{41}}},
      {19, {{42}}},  {20, {{55}}},
      {27, {{53}}},  {84, {{83, 80, 171}}},
      {158, {{54}}}, {159, {{53}}},
      {160, {{30}}}, {10009, {{}}},
  };
  return table;
}

events::EventError asTransportError(events::EventError error) {
  switch (error.kind) {
    case events::ErrorKind::State:
    case events::ErrorKind::Argument:
    case events::ErrorKind::Range:
    case events::ErrorKind::Type:
    case events::ErrorKind::Cancelled: return error;
    case events::ErrorKind::Format:
    case events::ErrorKind::NotImplemented: break;
  }
  return events::EventError::argument(std::move(error.message));
}

void PendingWait::complete(SendResult value) {
  if (result.has_value()) return;
  result = std::move(value);
  if (auto handle = std::exchange(waiter, {})) handle.resume();
}

QCoro::Task<TaskResult<std::unique_ptr<CxWrapperApiImplByPort>>> CxWrapperApi::init(
    QString storageFolder, QString logFolder) {
  TimeTracker tracker(true);
  auto created = CxWrapperApiImplByPort::create(storageFolder, logFolder);
  if (!created) co_return std::unexpected(created.error());
  std::unique_ptr<CxWrapperApiImplByPort> wrapper = std::move(*created);
  // The announcement does not wait for an answer, so the initialisation is complete at once.
  wrapper->setReplyPortEvent();
  tracker.track(QStringLiteral("created"));
  tracker.track(QStringLiteral("initialized"));
  CxWrapperApiImplByPort* raw = wrapper.get();
  wrapper->producerHandler_ =
      LowMemoryEventProducer::attach([raw](const std::shared_ptr<const events::EventT>& event) {
        raw->triggerProducedEvent(event);
      });
  tracker.track(QStringLiteral("producers"));
  std::cout << "CxWrapper API initialized, mode: "
            << communicationModeText(CxWrapperApiImplByPort::kMode).toStdString()
            << ", durations: " << tracker.toString().toStdString() << std::endl;
  co_return std::move(wrapper);
}

CxWrapperApiImpl::~CxWrapperApiImpl() {
  close();
  if (producerHandler_) LowMemoryEventProducer::detach(*producerHandler_);
}

void CxWrapperApiImpl::close() {
  if (closed_) return;
  closed_ = true;
  // Every wait still pending fails now: its suspended caller finishes (and frees its frame)
  // instead of waiting for a port that will never deliver. Whatever those callers send next is
  // refused at once.
  std::vector<std::shared_ptr<PendingWait>> pending = std::exchange(asyncWaits_, {});
  for (auto& wait : std::exchange(syncWaits_, {})) {
    // Only the ones a caller still awaits; the others are idle, already answered.
    if (wait.use_count() > 1) pending.push_back(std::move(wait));
  }
  for (const auto& wait : pending) {
    wait->requestPort.reset();
    wait->complete(std::unexpected(closedError()));
  }
}

void CxWrapperApiImpl::cancelPendingWaits(PendingRequests which) {
  // Taken out first: a resumed caller may send again (and so register new waits) right away.
  std::vector<std::shared_ptr<PendingWait>> pending = std::exchange(asyncWaits_, {});
  if (which == PendingRequests::all) {
    for (const auto& wait : syncWaits_) {
      // Only the ones a caller still awaits; the others are idle, already answered.
      if (wait.use_count() > 1 && !wait->result.has_value()) pending.push_back(wait);
    }
  }
  for (const auto& wait : pending) {
    // A late reply of the old engine instance must not reach a later request on this port.
    if (wait->requestPort) wait->requestPort->close();
    wait->complete(std::unexpected(cancelledError()));
  }
}

std::expected<void, events::EventError> CxWrapperApiImpl::construct(const QString& storageFolder,
                                                                    const QString& logFolder) {
  context_ = std::make_unique<QObject>();
  longLivedPort_ = std::make_unique<platform::ReceivePort>(
      [this](const platform::PortMessage& message) { handleLongLivedMessage(message); });
  auto corvex = NativeCorvex::create(storageFolder, logFolder);
  if (!corvex) return std::unexpected(corvex.error());
  corvex_ = std::move(*corvex);
  auto level = corvex_->getLogSeverity();
  if (!level) return std::unexpected(level.error());
  auto severity = events::fromValue<schema::LogSeverity>(*level);
  if (!severity) return std::unexpected(severity.error());
  logLevel_ = *severity;
  return {};
}

void CxWrapperApiImpl::setReplyPortEvent() {
  events::SetReplyPortEventT announcement;
  announcement.replyPort = longLivedPort_->number();
  // Nobody waits for the announcement: no reply answers it.
  (void)send(announcement);
  extractMeasurementValues();
}

void CxWrapperApiImpl::extractMeasurementValues() {
  for (const Measurement& measurement : kMeasurements) {
    // Values decided at once (0, and the library's load time in milliseconds, which is 0 here)
    // never exceed 0, so they never make an event.
    if (measurement.key == nullptr) continue;
    // The stored values are read on a later turn of the event loop, by when the engine API has
    // made itself the receiver.
    QMetaObject::invokeMethod(
        context_.get(),
        [this, measurement] {
          QSettings settings;
          settings.sync();
          bool ok = false;
          const QVariant stored = settings.value(QString::fromLatin1(measurement.key));
          const qlonglong value = stored.isValid() ? stored.toLongLong(&ok) : -1;
          if (!ok || value <= 0 || receiver_ == nullptr) return;
          auto event = std::make_shared<events::MeasurementResultEventT>();
          event->measurementType = measurement.type;
          event->value = static_cast<std::int32_t>(value);
          receiver_->onReceive(event);
        },
        Qt::QueuedConnection);
  }
}

QCoro::Task<SendResult> CxWrapperApiImpl::send(const events::EventT& event) {
  if (closed_) return readyResult(std::unexpected(closedError()));
  const auto& table = asyncEventInfo();
  const auto found = table.find(static_cast<std::int32_t>(event.id()));
  if (found == table.end()) return sendQvEventSync(event);
  return sendQvEventAsync(event, found->second);
}

void CxWrapperApiImpl::writeFinishedLine(std::int32_t eventId, bool sync) {
  // Built only when it will be written. Durations are not tracked on this path, so the
  // tracker's text is always the disabled one: it is made once.
  if (kRequestLogSeverity < static_cast<std::int32_t>(logLevel_)) return;
  // Everything after the id is one of two texts, made once: fewer pieces to copy per line.
  static const std::string durations = TimeTracker(false).toString().toStdString();
  static const std::string syncTail = ", sync: true). Durations: " + durations;
  static const std::string asyncTail = ", sync: false). Durations: " + durations;
  char id[16];
  const auto written = std::to_chars(std::begin(id), std::end(id), eventId);
  logPieces(
      kRequestLogSeverity, {kLogTag},
      {"Finished event(id: ", std::string_view(id, written.ptr), sync ? syncTail : asyncTail});
}

std::shared_ptr<PendingWait> CxWrapperApiImpl::takeSyncWait() {
  for (const auto& held : syncWaits_) {
    if (held.use_count() != 1) continue;
    // Nobody awaits it any more, so it was answered (or the wrapper closed): a new number, so
    // that a late message for the earlier request is refused instead of answering this one.
    held->result.reset();
    held->waiter = {};
    held->requestPort->reopen();
    return held;
  }
  auto wait = std::make_shared<PendingWait>();
  // The wait owns its port, and a closed port calls nothing, so the handler may point at the
  // wait: it is called only while the wait and its open port exist. The port takes one message
  // and is closed before the handler runs, so nothing more reaches the wait once completing it
  // has resumed the caller (who may close the wrapper and so free the wait).
  wait->requestPort.emplace(
      [pending = wait.get()](const platform::PortMessage& message) {
        auto native = NativeResult::fromPortMessage(message);
        if (!native) {
          pending->complete(std::unexpected(asTransportError(native.error())));
          return;
        }
        auto decoded = native->convertToFbGeneratedEvent();
        if (!decoded) {
          pending->complete(std::unexpected(asTransportError(decoded.error())));
          return;
        }
        pending->complete(std::shared_ptr<const events::EventT>(std::move(*decoded)));
      },
      platform::ReceivePort::Messages::one);
  syncWaits_.push_back(wait);
  return wait;
}

QCoro::Task<SendResult> CxWrapperApiImpl::sendQvEventSync(const events::EventT& event) {
  const auto eventId = static_cast<std::int32_t>(event.id());
  std::shared_ptr<PendingWait> wait = takeSyncWait();
  const std::int64_t port = wait->requestPort->number();
  auto handedOver = QVEvent::toReleasedFlatBuffer(
      event, [this, eventId, port](std::uint8_t* block, std::size_t offset, std::size_t length) {
        return corvex_->sendEventSync(eventId, static_cast<std::int32_t>(length), block,
                                      static_cast<std::intptr_t>(offset), port);
      });
  writeFinishedLine(eventId, true);
  if (!handedOver) {
    wait->requestPort->close();
    return readyResult(std::unexpected(asTransportError(handedOver.error())));
  }
  // Until the reply comes, the awaiting frame holds the wait, so it is not reused meanwhile.
  return awaitReply(std::move(wait));
}

std::shared_ptr<PendingWait> CxWrapperApiImpl::takeAsyncWait(std::span<const std::int32_t> ids) {
  std::shared_ptr<PendingWait> wait;
  for (const auto& held : asyncWaitsMade_) {
    // Only this list holds it: answered, its caller resumed (or gone), no longer pending.
    if (held.use_count() != 1) continue;
    wait = held;
    wait->result.reset();
    wait->waiter = {};
    wait->replyIds.clear();
    break;
  }
  if (!wait) {
    wait = std::make_shared<PendingWait>();
    asyncWaitsMade_.push_back(wait);
  }
  wait->replyIds.append(ids.data(), static_cast<qsizetype>(ids.size()));
  asyncWaits_.push_back(wait);
  return wait;
}

QCoro::Task<SendResult> CxWrapperApiImpl::sendQvEventAsync(const events::EventT& event,
                                                           const AsyncEventInfo& info) {
  const auto eventId = static_cast<std::int32_t>(event.id());
  std::shared_ptr<PendingWait> wait;
  // A request that no reply answers registers no wait: nothing would ever complete it except
  // an unrelated error.
  if (!info.replyIds.empty()) wait = takeAsyncWait(info.replyIds);
  auto handedOver = QVEvent::toReleasedFlatBuffer(
      event, [this, eventId](std::uint8_t* block, std::size_t offset, std::size_t length) {
        return corvex_->sendEventAsync(eventId, static_cast<std::int32_t>(length), block,
                                       static_cast<std::intptr_t>(offset));
      });
  writeFinishedLine(eventId, false);
  if (!handedOver) {
    if (wait) std::erase(asyncWaits_, wait);
    return readyResult(std::unexpected(asTransportError(handedOver.error())));
  }
  if (!wait) return readyResult(std::shared_ptr<const events::EventT>());
  return awaitReply(std::move(wait));
}

QCoro::Task<SendResult> CxWrapperApiImpl::awaitAsyncReply(std::vector<std::int32_t> replyIds) {
  if (closed_) return readyResult(std::unexpected(closedError()));
  return awaitReply(takeAsyncWait(replyIds));
}

void CxWrapperApiImpl::deliverToWaits(const SendResult& item,
                                      std::optional<std::int64_t> messageEventId) {
  // Taken out in place, so the list keeps its memory; a few waits at a time need none either.
  QVarLengthArray<std::shared_ptr<PendingWait>, 4> concerned;
  auto kept = asyncWaits_.begin();
  for (auto& wait : asyncWaits_) {
    bool matches = false;
    if (messageEventId.has_value()) {
      matches = containsId(wait->replyIds, *messageEventId);
    } else {
      matches = true;
    }
    if (matches) {
      concerned.push_back(std::move(wait));
    } else {
      if (&*kept != &wait) *kept = std::move(wait);
      ++kept;
    }
  }
  asyncWaits_.erase(kept, asyncWaits_.end());
  // Continuations run right here, before the next message is taken.
  for (const auto& wait : concerned) wait->complete(item);
}

void CxWrapperApiImpl::log(std::int32_t severity, std::string_view tag, std::string_view message) {
  logPieces(severity, {tag}, {message});
}

void CxWrapperApiImpl::logPieces(std::int32_t severity, std::initializer_list<std::string_view> tag,
                                 std::initializer_list<std::string_view> message) {
  if (severity < static_cast<std::int32_t>(logLevel_)) return;
  char* nativeTag = toNativeUtf8(tag);
  char* nativeMessage = toNativeUtf8(message);
  if (nativeTag == nullptr || nativeMessage == nullptr) {
    // A log line is not worth failing the request it describes.
    rdzTaskMemFree(nativeTag);
    rdzTaskMemFree(nativeMessage);
    return;
  }
  auto logged = corvex_->log(severity, nativeTag, nativeMessage);
  if (!logged) {
    // Never handed over: still ours.
    rdzTaskMemFree(nativeTag);
    rdzTaskMemFree(nativeMessage);
    qDebug() << "Cannot write to the engine log:" << logged.error().describe().c_str();
  }
}

std::expected<void, events::EventError> CxWrapperApiImpl::setLogLevel(schema::LogSeverity level) {
  if (logLevel_ == level) return {};
  auto set = corvex_->setLogSeverity(static_cast<std::int32_t>(level));
  if (!set) return std::unexpected(set.error());
  auto read = corvex_->getLogSeverity();
  if (!read) return std::unexpected(read.error());
  auto severity = events::fromValue<schema::LogSeverity>(*read);
  if (!severity) return std::unexpected(severity.error());
  logLevel_ = *severity;
  if (logLevel_ != level) {
    return std::unexpected(events::EventError::argument(
        "Couldn't set logLevel to " + std::to_string(static_cast<std::int32_t>(level)) +
        ". Current level is " + std::to_string(static_cast<std::int32_t>(logLevel_))));
  }
  return {};
}

void CxWrapperApiImpl::triggerProducedEvent(const std::shared_ptr<const events::EventT>& event) {
  if (receiver_ != nullptr) receiver_->onReceive(event);
}

std::expected<std::unique_ptr<CxWrapperApiImplByPort>, events::EventError>
CxWrapperApiImplByPort::create(const QString& storageFolder, const QString& logFolder) {
  std::unique_ptr<CxWrapperApiImplByPort> wrapper(new CxWrapperApiImplByPort());
  auto constructed = wrapper->construct(storageFolder, logFolder);
  if (!constructed) return std::unexpected(constructed.error());
  return wrapper;
}

void CxWrapperApiImplByPort::handleLongLivedMessage(const platform::PortMessage& message) {
  auto native = NativeResult::fromPortMessage(message);
  if (!native) {
    const events::EventError error = asTransportError(native.error());
    qDebug() << "Error receiving a background event:" << error.describe().c_str();
    deliverToWaits(std::unexpected(error), std::nullopt);
    return;
  }
  const std::int64_t messageEventId = native->eventId;
  auto decoded = native->convertToFbGeneratedEvent();
  if (!decoded) {
    const events::EventError error = asTransportError(decoded.error());
    qDebug() << "Error receiving a background event:" << error.describe().c_str();
    deliverToWaits(std::unexpected(error), messageEventId);
    return;
  }
  std::shared_ptr<const events::EventT> event = std::move(*decoded);
  if (receiver_ != nullptr) receiver_->onReceive(event);
  // Matched by the id whose table was decoded, so a wait only ever gets the object form of a
  // table it asked for, whatever the table's own slot 0 says.
  deliverToWaits(event, messageEventId);
}

}  // namespace rododez::bridge
