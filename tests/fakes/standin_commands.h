#pragma once
// The stand-in engine's control commands as the tests use them: a command that must succeed, a
// scripted reply, and what the engine has received since the last "clearRecords".

#include "fakes/standin_client.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace rododez::testing {

// Sends a command the stand-in must accept; a refusal fails the test (and shows the answer).
inline QJsonObject control(const QJsonObject& command) {
  const QJsonObject answer = standinControl(command);
  EXPECT_TRUE(answer.value("ok").toBool()) << QJsonDocument(answer).toJson().toStdString();
  return answer;
}

// Scripts the engine's reply to a request ("requestId", and "status" or "replyEventId"/"bytes").
inline void scriptReply(QJsonObject command) {
  command.insert("command", "scriptReply");
  control(command);
}

// The engine's state: its users, properties and data entries.
inline QJsonObject engineState() { return control({{"command", "engineState"}}); }

// The requests the engine received, in order.
inline QJsonArray requests() {
  return standinControl({{"command", "status"}}).value("requests").toArray();
}

// The event ids of the requests the engine received, in order.
inline std::vector<int> requestIds() {
  std::vector<int> ids;
  for (const auto& request : requests()) ids.push_back(request.toObject().value("eventId").toInt());
  return ids;
}

inline bool requested(int eventId) { return std::ranges::count(requestIds(), eventId) > 0; }

// The bytes of the last request with this event id; empty when there was none.
inline QByteArray lastRequestBytes(int eventId) {
  QByteArray bytes;
  for (const auto& value : requests()) {
    const QJsonObject request = value.toObject();
    if (request.value("eventId").toInt() == eventId) {
      bytes = QByteArray::fromBase64(request.value("bytes").toString().toLatin1());
    }
  }
  return bytes;
}

}  // namespace rododez::testing
