#include "bridge/transport_fixture.h"

#include "bridge/api/object_converter/qv_event.h"
#include "fakes/standin_client.h"
#include "platform/task_allocator.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QtEndian>

#include <ostream>

namespace rododez::testing {

QByteArray packEvent(const events::EventT& event) {
  QByteArray bytes;
  auto packed = bridge::QVEvent::toReleasedFlatBuffer(
      event,
      [&bytes](std::uint8_t* block, std::size_t offset,
               std::size_t length) -> std::expected<void, events::EventError> {
        // QByteArray copies the bytes, so the block can be freed right after; the table starts at
        // `offset`, not at the block's start.
        bytes = QByteArray(reinterpret_cast<const char*>(block + offset),
                           static_cast<qsizetype>(length));
        rdzTaskMemFree(block);
        return {};
      });
  EXPECT_TRUE(packed.has_value());
  return bytes;
}

QByteArray replyWords(std::int64_t eventId, std::int64_t length, std::int64_t address,
                      std::int64_t offset) {
  QByteArray bytes(32, '\0');
  const std::int64_t words[] = {eventId, length, address, offset};
  for (int i = 0; i < 4; ++i) {
    // Word i starts at byte i * 8, so the event id is at 0, the length at 8, the address at 16 and
    // the offset at 24.
    qToLittleEndian<quint64>(static_cast<quint64>(words[i]), bytes.data() + i * 8);
  }
  return bytes;
}

void standinPostEvent(std::int64_t eventId, const QByteArray& tableBytes,
                      std::optional<std::int64_t> port) {
  QJsonObject command{{"command", "postEvent"},
                      {"eventId", static_cast<double>(eventId)},
                      {"bytes", QString::fromLatin1(tableBytes.toBase64())}};
  // The port travels as text because a JSON number held as a double is exact only up to 2^53.
  if (port) command.insert("port", QString::number(*port));
  // A failed ASSERT leaves only this helper; the calling test carries on with the failure
  // recorded.
  ASSERT_TRUE(standinControl(command).value("ok").toBool());
}

void standinPostError(const QString& text) {
  ASSERT_TRUE(standinControl({{"command", "postError"}, {"text", text}}).value("ok").toBool());
}

void standinPostRaw(const QByteArray& message) {
  ASSERT_TRUE(standinControl(
                  {{"command", "postMessage"}, {"bytes", QString::fromLatin1(message.toBase64())}})
                  .value("ok")
                  .toBool());
}

void PrintTo(const LogLine& line, std::ostream* out) {
  *out << "{" << line.severity << ", " << line.tag.toStdString() << ", "
       << line.message.toStdString() << "}";
}

std::vector<LogLine> programLogLines() {
  std::vector<LogLine> lines;
  const QJsonArray all = standinControl({{"command", "status"}}).value("logLines").toArray();
  for (const auto& value : all) {
    const QJsonObject line = value.toObject();
    if (line.value("tag").toString() == QStringLiteral("CorvexStandin")) continue;
    lines.push_back({line.value("severity").toInt(), line.value("tag").toString(),
                     line.value("message").toString()});
  }
  return lines;
}

void deliverPosted() {
  // Each port delivers one message per turn; a few dozen turns drain what the tests post.
  for (int turn = 0; turn < 50; ++turn) QCoreApplication::processEvents();
}

void TransportTest::SetUp() {
  // The transport's own tests post every reply themselves.
  standinControl({{"command", "setAccountEngine"}, {"enabled", false}});
  // Creation is expected to lower this level to 1. The records are cleared last, so each test
  // starts with none.
  standinControl({{"command", "setLogSeverity"}, {"value", 3}});
  standinControl({{"command", "clearRecords"}});
}

void drain() {
  standinControl({{"command", "engineState"}});
  deliverPosted();
}

QJsonObject replyWith(int requestId, int replyEventId, const events::EventT& reply) {
  return {{"requestId", requestId},
          {"replyEventId", replyEventId},
          {"bytes", QString::fromLatin1(packEvent(reply).toBase64())}};
}

QJsonObject errorFor(int requestId) { return {{"requestId", requestId}, {"error", "engine down"}}; }

QStringList pinOf(const QString& digits) {
  QStringList pin;
  for (const QChar character : digits) pin.append(QString(character));
  return pin;
}

void RepoFixture::SetUp() {
  TransportTest::SetUp();
  // The base class has just switched the account engine off, and the repository tests need it
  // answering.
  ASSERT_TRUE(
      standinControl({{"command", "setAccountEngine"}, {"enabled", true}}).value("ok").toBool());
  ASSERT_TRUE(dataHome_.isValid());
  // Set before startProcess(), so data paths looked up from there on resolve inside the temporary
  // folder.
  qputenv("XDG_DATA_HOME", dataHome_.path().toUtf8());
  startProcess();
}

void RepoFixture::TearDown() {
  drain();
  repo_.reset();
  api_.reset();
}

void RepoFixture::startProcess(std::optional<QString> folder) {
  // The repository is built on a reference to the API, so it goes first; the old API is gone
  // before the next one is created.
  repo_.reset();
  api_.reset();
  api_ = createApi(std::move(folder));
  ASSERT_TRUE(api_);
  repo_ = std::make_unique<bridge::CorvexRepo>(*api_);
}

std::unique_ptr<bridge::CorvexApi> TransportTest::createApi(std::optional<QString> storage,
                                                            std::optional<QString> logs) {
  auto created = QCoro::waitFor(bridge::CorvexApi::create(std::move(storage), std::move(logs)));
  EXPECT_TRUE(created.has_value()) << (created ? "" : created.error().describe());
  // A function returning a value cannot use ASSERT, so failure is recorded above and null
  // returned; callers must check it.
  if (!created) return nullptr;
  return std::move(*created);
}

}  // namespace rododez::testing
