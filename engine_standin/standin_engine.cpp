// A stand-in for the native security engine: it exports the same factory, binds the same
// functions and takes the same request blocks, so the program runs and is tested end to end on a
// machine without the real engine.

#include "standin_accounts.h"
#include "standin_control.h"
#include "standin_control_socket.h"
#include "standin_http.h"

#include "bridge_events_generated.h"
#include "platform/host_messaging.h"
#include "platform/task_allocator.h"

#include <flatbuffers/flatbuffers.h>
#include <openssl/crypto.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using BindingCallback = void (*)(std::int32_t, std::int32_t, void*, std::intptr_t);

// A text block from the task allocator, ours to free.
struct TaskFree {
  void operator()(char* text) const { rdzTaskMemFree(text); }
};
using OwnedText = std::unique_ptr<char, TaskFree>;

// A copy of a UTF-8 text in a block of the task allocator, as the host hands its texts over.
OwnedText ownedCopy(QByteArrayView utf8) {
  auto* block = static_cast<char*>(rdzTaskMemAlloc(static_cast<std::size_t>(utf8.size()) + 1));
  std::memcpy(block, utf8.data(), static_cast<std::size_t>(utf8.size()));
  block[utf8.size()] = '\0';
  return OwnedText(block);
}

// A log line keeps the host's own text blocks as they came: it is written on every round trip
// and read only when `status` is asked for, so the texts are decoded then, not here.
struct LogLine {
  std::int32_t severity;
  OwnedText tag;
  OwnedText message;
};

struct ReceivedRequest {
  std::int32_t eventId;
  bool sync;
  QByteArray bytes;
  std::int64_t replyPort;
};

constexpr std::int32_t kInitialLogSeverity = 3;
constexpr std::int32_t kSetReplyPortId = 10009;
constexpr std::int32_t kDevEchoId = 10011;
constexpr const char* kLogTag = "CorvexStandin";
// Reply blocks are never handed back: the host reads each one once, when it delivers the message
// naming it, in the order posted. The stand-in keeps the most recent blocks, far more than the
// host ever has waiting, and frees older ones; only when the kept ones grow past the byte budget
// (large HTTP bodies) does it keep fewer, never fewer than the minimum.
constexpr std::size_t kKeptReplyBlocks = 256;
constexpr std::size_t kMinKeptReplyBlocks = 16;
constexpr std::size_t kKeptReplyBytes = std::size_t{128} << 20;
// The records `status` reports are the newest ones: a long run (the demo bank, a benchmark of
// thousands of round trips) must not grow with every request and log line. Far more than a test
// looks back on; the leak search keeps them all while it watches (`keepAllRecords`).
constexpr std::size_t kKeptRequests = 1000;
constexpr std::size_t kKeptLogLines = 1000;

// The newest records of one kind, and how many older ones went since the last clear.
template <typename Record>
struct Records {
  std::deque<Record> kept;
  std::int64_t dropped = 0;

  void add(Record record, std::size_t limit) {
    kept.push_back(std::move(record));
    trim(limit);
  }
  void trim(std::size_t limit) {
    while (kept.size() > limit) {
      kept.pop_front();
      ++dropped;
    }
  }
  void clear() {
    kept.clear();
    dropped = 0;
  }
};

// Whether every record is kept instead of the newest ones. Like the account-engine switch it
// outlives engine instances: the leak search turns it on before the program starts its engine.
std::atomic<bool>& keepAllRecordsSwitch() {
  static std::atomic<bool> enabled{false};
  return enabled;
}

std::size_t recordLimit(std::size_t kept) {
  return keepAllRecordsSwitch().load() ? std::numeric_limits<std::size_t>::max() : kept;
}

// A request the reply thread answers: handed to the account engine, or echoed to `port`.
struct QueuedRequest {
  enum class Kind : std::uint8_t { account, echo };
  Kind kind;
  std::int32_t eventId;
  QByteArray bytes;
  std::optional<std::int64_t> port;
};

void handleQueued(QueuedRequest& request);
// What falls due on the reply thread without a request; both run on that thread only.
std::optional<qint64> msUntilDue();
void runDue();

// Posts replies from a thread of its own, in the order they were queued, as the real engine
// does. Jobs queued from one caller run in that caller's order.
class ReplyThread {
 public:
  ReplyThread() : thread_([this] { run(); }) {}
  ~ReplyThread() {
    {
      std::scoped_lock lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  ReplyThread(const ReplyThread&) = delete;
  ReplyThread& operator=(const ReplyThread&) = delete;

  void queue(std::function<void()> job) {
    {
      std::scoped_lock lock(mutex_);
      jobs_.push_back(Job{std::move(job), std::nullopt});
    }
    wake_.notify_one();
  }

  // A request travels as it is, not wrapped in a function: it is queued on every round trip.
  void queue(QueuedRequest request) {
    {
      std::scoped_lock lock(mutex_);
      jobs_.push_back(Job{{}, std::move(request)});
    }
    wake_.notify_one();
  }

  // Queues a job and waits until it has run.
  template <typename Result>
  Result run(std::function<Result()> job) {
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
    std::future<Result> done = task->get_future();
    queue([task] { (*task)(); });
    return done.get();
  }

 private:
  struct Job {
    std::function<void()> work;
    std::optional<QueuedRequest> request;
  };

  void run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        const auto ready = [this] { return stopping_ || !jobs_.empty(); };
        // Something due without a request (an unanswered transaction running out) wakes the
        // thread at its time; otherwise it sleeps until a job comes.
        if (const std::optional<qint64> due = msUntilDue()) {
          if (!wake_.wait_for(lock, std::chrono::milliseconds(*due + 1), ready)) {
            lock.unlock();
            runDue();
            continue;
          }
        } else {
          wake_.wait(lock, ready);
        }
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      if (job.request) {
        handleQueued(*job.request);
      } else {
        job.work();
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

struct EngineState {
  std::mutex mutex;
  // Read without the mutex by the reply thread on every reply: the host's log lines and requests
  // take the mutex on the UI thread at the same moments, and each wait there cost both threads a
  // futex call per round trip.
  std::atomic<const RdzHostMessaging*> host{nullptr};
  QString storageFolder;
  QString logFolder;
  std::int32_t logSeverity = kInitialLogSeverity;
  int factoryCalls = 0;
  Records<LogLine> logLines;
  Records<ReceivedRequest> requests;
  std::optional<std::int64_t> replyPort;
  int setLogSeverityCalls = 0;
  // Guards the reply blocks alone, which only the reply thread and `status` touch, so keeping a
  // block never waits for the UI thread's records.
  std::mutex replyBlocksMutex;
  // The reply blocks still kept, oldest first (see kKeptReplyBlocks). A block is the reply's own
  // byte array, shared with whoever built it (an echo shares the request's bytes): its bytes are
  // never written again, only released.
  std::deque<QByteArray> replyBlocks;
  std::size_t replyBlockBytes = 0;

  // Must be called with `replyBlocksMutex` held.
  void keepReplyBlock(QByteArray block) {
    replyBlockBytes += static_cast<std::size_t>(block.size()) + 1;
    replyBlocks.push_back(std::move(block));
    while (replyBlocks.size() > kKeptReplyBlocks ||
           (replyBlockBytes > kKeptReplyBytes && replyBlocks.size() > kMinKeptReplyBlocks)) {
      replyBlockBytes -= static_cast<std::size_t>(replyBlocks.front().size()) + 1;
      replyBlocks.pop_front();
    }
  }
};

EngineState& engine() {
  static EngineState state;
  return state;
}

standin::AccountEngine& accounts();

// Declared after the state and the account engine, so it stops before either goes.
ReplyThread& replies() {
  accounts();
  static ReplyThread thread;
  return thread;
}

// The engine's own log lines, kept like the host's when at or above the engine's level.
void engineLog(std::int32_t severity, const QString& message) {
  std::scoped_lock lock(engine().mutex);
  if (severity < engine().logSeverity) return;
  engine().logLines.add({severity, ownedCopy(kLogTag), ownedCopy(message.toUtf8())},
                        recordLimit(kKeptLogLines));
}

// Whether an event's bytes can serve as its reply block as they are: held by the array itself
// (not borrowed raw data) and aligned for the host's verifier.
bool usableAsBlock(const QByteArray& bytes) {
  // Borrowed raw data reports no capacity of its own.
  return bytes.capacity() >= bytes.size() &&
         reinterpret_cast<std::uintptr_t>(bytes.constData()) % alignof(std::uint64_t) == 0;
}

// Keeps an event's bytes as a block that stays ours (shared, not copied, where they can serve as
// one) and posts the four words that name it: event id, length, block address and offset. Runs
// on the reply thread.
bool postEvent(std::int64_t port, std::int64_t eventId, const QByteArray& bytes) {
  const RdzHostMessaging* host = nullptr;
  const char* block = nullptr;
  {
    QByteArray kept = usableAsBlock(bytes) ? bytes : QByteArray(bytes.constData(), bytes.size());
    block = kept.constData();
    EngineState& state = engine();
    host = state.host.load(std::memory_order_acquire);
    std::scoped_lock lock(state.replyBlocksMutex);
    state.keepReplyBlock(std::move(kept));
  }
  if (host == nullptr) return false;
  const std::uint64_t words[4] = {
      static_cast<std::uint64_t>(eventId), static_cast<std::uint64_t>(bytes.size()),
      static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block)), 0};
  std::uint8_t message[sizeof(words)];
  std::memcpy(message, words, sizeof(words));
  return host->postBytes(port, message, static_cast<std::int64_t>(sizeof(message))) == 1;
}

bool postRaw(std::int64_t port, const QByteArray& bytes) {
  const RdzHostMessaging* host = engine().host.load(std::memory_order_acquire);
  if (host == nullptr) return false;
  return host->postBytes(port, reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                         bytes.size()) == 1;
}

bool postText(std::int64_t port, const QByteArray& utf8) {
  const RdzHostMessaging* host = engine().host.load(std::memory_order_acquire);
  if (host == nullptr) return false;
  return host->postText(port, utf8.constData()) == 1;
}

std::optional<std::int64_t> replyPort() {
  std::scoped_lock lock(engine().mutex);
  return engine().replyPort;
}

// Whether the account engine answers its requests. It outlives engine instances: a test of the
// bare transport switches it off once and posts every reply itself.
std::atomic<bool>& accountEngineSwitch() {
  static std::atomic<bool> enabled{true};
  return enabled;
}

bool accountEngineEnabled() { return accountEngineSwitch().load(); }

// Used only on the reply thread.
standin::AccountEngine& accounts() {
  static standin::AccountEngine engineAccounts(standin::Outbox{
      [](std::int64_t port, std::int64_t eventId, const QByteArray& table) {
        return postEvent(port, eventId, table);
      },
      [](std::int64_t port, const QByteArray& utf8) { return postText(port, utf8); },
      [] { return replyPort(); },
      [](std::int32_t severity, const QString& message) { engineLog(severity, message); }});
  return engineAccounts;
}

// The reply-port announcement: a verified table whose slot 2 is the port number.
void takeReplyPort(const QByteArray& bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
  flatbuffers::Verifier verifier(data, static_cast<std::size_t>(bytes.size()));
  if (!verifier.VerifyBuffer<rododez::schema::SetReplyPortEvent>(nullptr)) {
    engineLog(4, QStringLiteral("Malformed reply-port announcement"));
    return;
  }
  const std::int64_t port =
      flatbuffers::GetRoot<rododez::schema::SetReplyPortEvent>(data)->replyPort();
  {
    std::scoped_lock lock(engine().mutex);
    engine().replyPort = port;
  }
  engineLog(2, QStringLiteral("Reply port set to ") + QString::number(port));
}

// Answers what the stand-in knows how to answer. `replyTo` is the request's own port on the
// synchronous path, the long-lived port otherwise.
void answer(std::int32_t eventId, QByteArray bytes, std::optional<std::int64_t> requestPort) {
  if (accountEngineEnabled() && standin::AccountEngine::handles(eventId)) {
    // Handled on the reply thread, in the order the requests came.
    replies().queue(
        QueuedRequest{QueuedRequest::Kind::account, eventId, std::move(bytes), requestPort});
    return;
  }
  if (eventId == kSetReplyPortId) {
    takeReplyPort(bytes);
    return;
  }
  if (eventId == kDevEchoId) {
    const std::optional<std::int64_t> port = requestPort ? requestPort : replyPort();
    if (!port) {
      engineLog(4, QStringLiteral("No reply port for an echo"));
      return;
    }
    // The echo table is its own reply: the same bytes, the same id.
    replies().queue(QueuedRequest{QueuedRequest::Kind::echo, eventId, std::move(bytes), port});
  }
}

std::optional<qint64> msUntilDue() { return accounts().msUntilDue(); }
void runDue() { accounts().runDue(); }

// Runs on the reply thread, in the order the requests came.
void handleQueued(QueuedRequest& request) {
  switch (request.kind) {
    case QueuedRequest::Kind::account:
      accounts().handle(request.eventId, request.bytes, request.port);
      return;
    case QueuedRequest::Kind::echo: postEvent(*request.port, kDevEchoId, request.bytes); return;
  }
}

// Texts and blocks handed over by the host become ours; we free them once read.
QString takeText(const char16_t* text) {
  if (text == nullptr) return {};
  QString copy = QString::fromUtf16(text);
  rdzTaskMemFree(const_cast<char16_t*>(text));
  return copy;
}

// The request block may hold a PIN: it is overwritten before it is given back.
QByteArray takeRequest(std::int32_t length, std::uint8_t* block, std::intptr_t offset) {
  if (block == nullptr) return {};
  QByteArray bytes(reinterpret_cast<const char*>(block + offset), length);
  OPENSSL_cleanse(block + offset, static_cast<std::size_t>(length));
  rdzTaskMemFree(block);
  return bytes;
}

std::int32_t lifecycleNoop() { return 0; }

void sendEventAsync(std::int32_t eventId, std::int32_t length, std::uint8_t* block,
                    std::intptr_t offset) {
  QByteArray bytes = takeRequest(length, block, offset);
  {
    EngineState& state = engine();
    std::scoped_lock lock(state.mutex);
    state.requests.add({eventId, false, standin::redactedRequest(eventId, bytes), 0},
                       recordLimit(kKeptRequests));
  }
  answer(eventId, std::move(bytes), std::nullopt);
}

void sendEventSync(std::int32_t eventId, std::int32_t length, std::uint8_t* block,
                   std::intptr_t offset, std::int64_t replyPort) {
  QByteArray bytes = takeRequest(length, block, offset);
  {
    EngineState& state = engine();
    std::scoped_lock lock(state.mutex);
    state.requests.add({eventId, true, standin::redactedRequest(eventId, bytes), replyPort},
                       recordLimit(kKeptRequests));
  }
  answer(eventId, std::move(bytes), replyPort);
}

void writeLog(std::int32_t severity, const char* tag, const char* message) {
  // The texts are the host's blocks, handed over to us: kept as they are.
  LogLine line{severity, OwnedText(const_cast<char*>(tag)), OwnedText(const_cast<char*>(message))};
  EngineState& state = engine();
  std::scoped_lock lock(state.mutex);
  state.logLines.add(std::move(line), recordLimit(kKeptLogLines));
}

void setLogSeverity(std::int32_t severity) {
  std::scoped_lock lock(engine().mutex);
  ++engine().setLogSeverityCalls;
  if (severity < 0 || severity > 5) return;
  engine().logSeverity = severity;
}

std::int32_t getLogSeverity() {
  std::scoped_lock lock(engine().mutex);
  return engine().logSeverity;
}

std::int32_t initMessagingApi(const void* table) {
  engine().host.store(static_cast<const RdzHostMessaging*>(table), std::memory_order_release);
  return 0;
}

QJsonObject status() {
  std::scoped_lock lock(engine().mutex, engine().replyBlocksMutex);
  const EngineState& state = engine();
  QJsonArray logLines;
  for (const LogLine& line : state.logLines.kept) {
    logLines.append(QJsonObject{{"severity", line.severity},
                                {"tag", QString::fromUtf8(line.tag.get())},
                                {"message", QString::fromUtf8(line.message.get())}});
  }
  QJsonArray requests;
  for (const ReceivedRequest& request : state.requests.kept) {
    requests.append(QJsonObject{{"eventId", request.eventId},
                                {"sync", request.sync},
                                {"length", static_cast<qint64>(request.bytes.size())},
                                {"bytes", QString::fromLatin1(request.bytes.toBase64())},
                                {"replyPort", QString::number(request.replyPort)}});
  }
  return QJsonObject{{"storageFolder", state.storageFolder},
                     {"logFolder", state.logFolder},
                     {"logSeverity", state.logSeverity},
                     {"factoryCalls", state.factoryCalls},
                     {"replyBlocksKept", static_cast<qint64>(state.replyBlocks.size())},
                     {"replyBlockBytesKept", static_cast<qint64>(state.replyBlockBytes)},
                     {"messagingTableReceived", state.host.load() != nullptr},
                     {"setLogSeverityCalls", state.setLogSeverityCalls},
                     {"replyPort", state.replyPort ? QString::number(*state.replyPort) : QString()},
                     {"logLines", logLines},
                     {"logLinesDropped", static_cast<qint64>(state.logLines.dropped)},
                     {"requests", requests},
                     {"requestsDropped", static_cast<qint64>(state.requests.dropped)},
                     {"keepAllRecords", keepAllRecordsSwitch().load()}};
}

QJsonObject runCommand(const QJsonObject& command) {
  const QString name = command.value("command").toString();
  if (name == "status") return status();
  if (name == "clearRecords") {
    std::scoped_lock lock(engine().mutex);
    engine().logLines.clear();
    engine().requests.clear();
    engine().setLogSeverityCalls = 0;
    return {{"ok", true}};
  }
  if (name == "keepAllRecords") {
    const bool enabled = command.value("enabled").toBool(true);
    std::scoped_lock lock(engine().mutex);
    keepAllRecordsSwitch().store(enabled);
    engine().logLines.trim(recordLimit(kKeptLogLines));
    engine().requests.trim(recordLimit(kKeptRequests));
    return {{"ok", true}, {"enabled", enabled}};
  }
  if (name == "setLogSeverity") {
    const int value = command.value("value").toInt(-1);
    std::scoped_lock lock(engine().mutex);
    if (value >= 0 && value <= 5) engine().logSeverity = value;
    return {{"ok", true}, {"logSeverity", engine().logSeverity}};
  }
  if (name == "setAccountEngine") {
    accountEngineSwitch().store(command.value("enabled").toBool(true));
    return {{"ok", true}, {"enabled", accountEngineEnabled()}};
  }
  if (name == "capHttpTimeout") {
    // Not on the reply thread: a test's server thread sends it while the request is in flight.
    const int port = command.value("localPort").toInt(0);
    const int seconds = command.value("seconds").toInt(-1);
    if (port <= 0 || port > 65535 || seconds < 0)
      return {{"ok", false}, {"error", "localPort and seconds needed"}};
    standin::capHttpTimeout(port, static_cast<std::uint32_t>(seconds));
    return {{"ok", true}};
  }
  if (name == "setTrustedCa") {
    standin::setTrustedCaPem(command.value("pem").toString().toStdString());
    return {{"ok", true}};
  }
  if (name == "postEvent" || name == "postMessage" || name == "postError") {
    // An explicit "port" (decimal text) overrides the announced long-lived port.
    std::optional<std::int64_t> port = replyPort();
    if (command.contains("port")) port = command.value("port").toString().toLongLong();
    if (!port) return {{"ok", false}, {"error", "no reply port"}};
    const QByteArray bytes = QByteArray::fromBase64(command.value("bytes").toString().toLatin1());
    const auto eventId = static_cast<std::int64_t>(command.value("eventId").toDouble());
    const QByteArray text = command.value("text").toString().toUtf8();
    const bool posted = replies().run<bool>([&name, port = *port, eventId, bytes, text] {
      if (name == "postEvent") return postEvent(port, eventId, bytes);
      if (name == "postMessage") return postRaw(port, bytes);
      return postText(port, text);
    });
    return {{"ok", posted}};
  }
  const std::optional<QJsonObject> handled = replies().run<std::optional<QJsonObject>>(
      [&name, &command] { return accounts().runCommand(name, command); });
  if (handled) return *handled;
  return {{"ok", false}, {"error", "unknown command: " + name}};
}

}  // namespace

STANDIN_EXPORT std::int32_t iqv_corvex_native_factory_create(BindingCallback bind,
                                                             const char16_t* storageFolder,
                                                             const char16_t* logFolder) {
  {
    std::scoped_lock lock(engine().mutex);
    engine().storageFolder = takeText(storageFolder);
    engine().logFolder = takeText(logFolder);
    ++engine().factoryCalls;
  }
  {
    // A new engine instance: the account engine starts over from what the folder holds.
    QString folder;
    {
      std::scoped_lock lock(engine().mutex);
      folder = engine().storageFolder;
    }
    replies().run<bool>([folder] {
      accounts().reset(folder);
      return true;
    });
    standin::updateControlSocket(folder, &runCommand);
  }
  if (bind == nullptr) return -1;
  const auto fn = [](auto function) { return reinterpret_cast<void*>(function); };
  bind(10000, 0, fn(&lifecycleNoop), 0);
  bind(10001, 0, fn(&lifecycleNoop), 0);
  bind(10002, 0, fn(&lifecycleNoop), 0);
  bind(10003, 0, fn(&lifecycleNoop), 0);
  bind(10004, 0, fn(&sendEventAsync), 0);
  bind(10005, 0, fn(&sendEventSync), 0);
  bind(10006, 0, fn(&writeLog), 0);
  bind(10007, 0, fn(&setLogSeverity), 0);
  bind(10008, 0, fn(&getLogSeverity), 0);
  bind(10010, 0, fn(&initMessagingApi), 0);
  return 0;
}

STANDIN_EXPORT char* corvex_standin_control(const char* commandJson) {
  const QJsonObject command =
      QJsonDocument::fromJson(QByteArray(commandJson != nullptr ? commandJson : "{}")).object();
  const QByteArray reply = QJsonDocument(runCommand(command)).toJson(QJsonDocument::Compact);
  auto* block = static_cast<char*>(rdzTaskMemAlloc(static_cast<std::size_t>(reply.size()) + 1));
  std::memcpy(block, reply.constData(), static_cast<std::size_t>(reply.size()) + 1);
  return block;
}
