#pragma once

#include "platform/host_messaging.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <variant>

namespace rododez::platform {

// What native code posts to a port: bytes, or a text that reports an error.
using PortMessage = std::variant<QByteArray, QString>;

// A receive port that native code posts to from any thread. Messages are delivered to the
// handler on the thread that owns the application object, one at a time and in the order they
// were posted. The next message of a port is taken only after everything the previous delivery
// queued on the event loop has run, so work released by a message finishes before the next one
// arrives. Closing the port drops whatever has not been delivered yet.
class ReceivePort {
 public:
  using Handler = std::function<void(const PortMessage&)>;

  explicit ReceivePort(Handler handler);
  ~ReceivePort();
  ReceivePort(const ReceivePort&) = delete;
  ReceivePort& operator=(const ReceivePort&) = delete;

  // The 64-bit number native code posts to; never reused within a run.
  [[nodiscard]] std::int64_t number() const { return number_; }
  [[nodiscard]] bool isOpen() const;
  void close();

 private:
  std::int64_t number_;
};

// Posts a copy of a message to a port; false when the port is not open. Thread-safe.
bool postToPort(std::int64_t port, PortMessage message);

// The table handed to the engine so that it can post to the host's ports.
const RdzHostMessaging* hostMessagingTable();

}  // namespace rododez::platform
