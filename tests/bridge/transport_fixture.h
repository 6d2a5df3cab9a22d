#pragma once

#include "bridge/domain/corvex_api.h"
#include "bridge/domain/corvex_repo.h"
#include "events/event_base.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace rododez::testing {

// The serialised table of an event, as the engine would put it into a reply block.
QByteArray packEvent(const events::EventT& event);

// Four little-endian 64-bit words naming a reply block, for raw posts.
QByteArray replyWords(std::int64_t eventId, std::int64_t length, std::int64_t address,
                      std::int64_t offset);

// Makes the stand-in engine post to the long-lived port (or `port` when given).
void standinPostEvent(std::int64_t eventId, const QByteArray& tableBytes,
                      std::optional<std::int64_t> port = std::nullopt);
void standinPostError(const QString& text);
void standinPostRaw(const QByteArray& message);

// The stand-in's log lines that the program wrote (the engine's own are left out).
struct LogLine {
  int severity;
  QString tag;
  QString message;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};
void PrintTo(const LogLine& line, std::ostream* out);
std::vector<LogLine> programLogLines();

// Runs the event loop until every message already posted has been delivered.
void deliverPosted();

// Runs the event loop until everything the stand-in has posted so far is delivered. Account
// commands run on the stand-in's reply thread after the requests it already holds, so once one
// has answered, every reply and notification those requests cause is on its port.
void drain();

// What the repository tests script the stand-in to answer to request `requestId`: a reply event
// `replyEventId` carrying `reply`, or an engine error (which the repository reports as `kDown`).
QJsonObject replyWith(int requestId, int replyEventId, const events::EventT& reply);
QJsonObject errorFor(int requestId);
inline const QString kDown = "Bad state: engine down";

// A PIN as the repository takes it: one string per digit.
QStringList pinOf(const QString& digits);

// A listener that records the events of the types it subscribes to.
class RecordingListener : public bridge::EventListener {
 public:
  explicit RecordingListener(std::vector<std::int32_t> ids,
                             std::vector<std::string>* journal = nullptr,
                             std::string name = "listener")
      : ids_(std::move(ids)), journal_(journal), name_(std::move(name)) {}

  [[nodiscard]] bool isSubscribed(const events::EventT& event) const override {
    for (std::int32_t id : ids_) {
      if (static_cast<std::int32_t>(event.id()) == id) return true;
    }
    return false;
  }
  void onEventReceived(const std::shared_ptr<const events::EventT>& event) override {
    received.push_back(event);
    if (journal_ != nullptr) {
      journal_->push_back(name_ + ":" + std::to_string(static_cast<std::int32_t>(event->id())));
    }
    if (onEvent) onEvent(*event);
  }

  std::vector<std::shared_ptr<const events::EventT>> received;
  std::function<void(const events::EventT&)> onEvent;

 private:
  std::vector<std::int32_t> ids_;
  std::vector<std::string>* journal_;
  std::string name_;
};

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override;
  std::unique_ptr<bridge::CorvexApi> createApi(std::optional<QString> storage = std::nullopt,
                                               std::optional<QString> logs = std::nullopt);
};

// The repository facade over the stand-in's account engine, with a data folder of its own.
class RepoFixture : public TransportTest {
 protected:
  // `folder` is the engine's storage folder.
  explicit RepoFixture(QString folder) : folder_(std::move(folder)) {}
  void SetUp() override;
  void TearDown() override;

  // A new engine instance over `folder` (the fixture's own when absent), as after a restart of
  // the program.
  void startProcess(std::optional<QString> folder);
  void startProcess() { startProcess(folder_); }

  QString folder_;
  QTemporaryDir dataHome_;
  std::unique_ptr<bridge::CorvexApi> api_;
  std::unique_ptr<bridge::CorvexRepo> repo_;
};

}  // namespace rododez::testing
