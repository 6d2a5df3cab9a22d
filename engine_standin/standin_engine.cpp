// A stand-in for the native security engine: it exports the same factory, binds the same
// functions and takes the same request blocks, so the program runs and is tested end to end on a
// machine without the real engine.

#include "standin_control.h"

#include "platform/host_messaging.h"
#include "platform/task_allocator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using BindingCallback = void (*)(std::int32_t, std::int32_t, void*, std::intptr_t);

struct LogLine {
  std::int32_t severity;
  QString tag;
  QString message;
};

struct ReceivedRequest {
  std::int32_t eventId;
  bool sync;
  QByteArray bytes;
  std::int64_t replyPort;
};

constexpr std::int32_t kInitialLogSeverity = 3;

struct EngineState {
  std::mutex mutex;
  const RdzHostMessaging* host = nullptr;
  QString storageFolder;
  QString logFolder;
  std::int32_t logSeverity = kInitialLogSeverity;
  int factoryCalls = 0;
  std::vector<LogLine> logLines;
  std::vector<ReceivedRequest> requests;
};

EngineState& engine() {
  static EngineState state;
  return state;
}

// Texts and blocks handed over by the host become ours; we free them once read.
QString takeText(const char16_t* text) {
  if (text == nullptr) return {};
  QString copy = QString::fromUtf16(text);
  rdzTaskMemFree(const_cast<char16_t*>(text));
  return copy;
}

QString takeUtf8(const char* text) {
  if (text == nullptr) return {};
  QString copy = QString::fromUtf8(text);
  rdzTaskMemFree(const_cast<char*>(text));
  return copy;
}

QByteArray takeRequest(std::int32_t length, std::uint8_t* block, std::intptr_t offset) {
  if (block == nullptr) return {};
  QByteArray bytes(reinterpret_cast<const char*>(block + offset), length);
  rdzTaskMemFree(block);
  return bytes;
}

std::int32_t lifecycleNoop() { return 0; }

void sendEventAsync(std::int32_t eventId, std::int32_t length, std::uint8_t* block,
                    std::intptr_t offset) {
  QByteArray bytes = takeRequest(length, block, offset);
  std::scoped_lock lock(engine().mutex);
  engine().requests.push_back({eventId, false, std::move(bytes), 0});
}

void sendEventSync(std::int32_t eventId, std::int32_t length, std::uint8_t* block,
                   std::intptr_t offset, std::int64_t replyPort) {
  QByteArray bytes = takeRequest(length, block, offset);
  std::scoped_lock lock(engine().mutex);
  engine().requests.push_back({eventId, true, std::move(bytes), replyPort});
}

void writeLog(std::int32_t severity, const char* tag, const char* message) {
  LogLine line{severity, takeUtf8(tag), takeUtf8(message)};
  std::scoped_lock lock(engine().mutex);
  engine().logLines.push_back(std::move(line));
}

void setLogSeverity(std::int32_t severity) {
  if (severity < 0 || severity > 5) return;
  std::scoped_lock lock(engine().mutex);
  engine().logSeverity = severity;
}

std::int32_t getLogSeverity() {
  std::scoped_lock lock(engine().mutex);
  return engine().logSeverity;
}

std::int32_t initMessagingApi(const void* table) {
  std::scoped_lock lock(engine().mutex);
  engine().host = static_cast<const RdzHostMessaging*>(table);
  return 0;
}

QJsonObject status() {
  std::scoped_lock lock(engine().mutex);
  const EngineState& state = engine();
  QJsonArray logLines;
  for (const LogLine& line : state.logLines) {
    logLines.append(QJsonObject{{"severity", line.severity}, {"tag", line.tag}, {"message", line.message}});
  }
  QJsonArray requests;
  for (const ReceivedRequest& request : state.requests) {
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
                     {"messagingTableReceived", state.host != nullptr},
                     {"logLines", logLines},
                     {"requests", requests}};
}

QJsonObject runCommand(const QJsonObject& command) {
  const QString name = command.value("command").toString();
  if (name == "status") return status();
  if (name == "clearRecords") {
    std::scoped_lock lock(engine().mutex);
    engine().logLines.clear();
    engine().requests.clear();
    return {{"ok", true}};
  }
  if (name == "setLogSeverity") {
    setLogSeverity(command.value("value").toInt(-1));
    return {{"ok", true}, {"logSeverity", getLogSeverity()}};
  }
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
