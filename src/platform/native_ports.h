#pragma once

#include "platform/host_messaging.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <variant>
#include <vector>

namespace rododez::platform {

namespace detail {
// The bytes of a short message, held in place.
struct InlineBytes {
  static constexpr std::size_t kCapacity = 32;
  std::uint8_t size = 0;
  std::array<std::uint8_t, kCapacity> data{};
};
}  // namespace detail

// What native code posts to a port: bytes, or a text that reports an error. The engine's reply
// is four 64-bit words, so up to 32 bytes are held inside the message itself and the common
// message costs no allocation; longer byte messages are kept whole.
class PortMessage {
 public:
  static constexpr std::size_t kInlineBytes = detail::InlineBytes::kCapacity;

  // No bytes.
  PortMessage() = default;
  explicit PortMessage(std::span<const std::uint8_t> bytes);
  // Implicit, so callers can post a byte array or a text as it is.
  PortMessage(const QByteArray& bytes);  // NOLINT(google-explicit-constructor)
  PortMessage(QString text);             // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool isText() const { return std::holds_alternative<QString>(storage_); }
  // The bytes; empty for a text.
  [[nodiscard]] std::span<const std::uint8_t> bytes() const;
  // The text; null for bytes.
  [[nodiscard]] const QString* text() const { return std::get_if<QString>(&storage_); }
  // A copy of the bytes (empty for a text).
  [[nodiscard]] QByteArray toByteArray() const;

  friend bool operator==(const PortMessage& a, const PortMessage& b);

 private:
  std::variant<detail::InlineBytes, std::vector<std::uint8_t>, QString> storage_;
};

namespace detail {
struct PortState;
}

// A receive port that native code posts to from any thread. Messages are delivered to the
// handler on the thread that owns the application object, one at a time and in the order they
// were posted. The next message of a port is taken only after everything the previous delivery
// queued on the event loop has run, so work released by a message finishes before the next one
// arrives. Closing the port drops whatever has not been delivered yet; the handler is never
// called after its port was closed, also when the port is closed from inside the handler.
//
// The handler is kept until the last delivery scheduled for the port has gone, which may be
// after the port object itself; what it captures must be fine to destroy then.
//
// A port can be opened again under a new number (`reopen`), keeping its handler: a caller that
// needs a fresh port for every request reuses one instead of making and dropping one each time.
//
// A port for one message closes itself as it takes its first message for delivery (under the
// lock that takes the message, so a request's reply port costs no locking of its own to close):
// whatever else was posted to it is dropped and later posts are refused, as after `close`.
class ReceivePort {
 public:
  using Handler = std::function<void(const PortMessage&)>;
  enum class Messages : std::uint8_t { many, one };

  explicit ReceivePort(Handler handler, Messages messages = Messages::many);
  ~ReceivePort();
  ReceivePort(const ReceivePort&) = delete;
  ReceivePort& operator=(const ReceivePort&) = delete;

  // The 64-bit number native code posts to; never reused within a run, so a late message for a
  // port that was closed (or opened again under a new number) can never reach a newer one.
  [[nodiscard]] std::int64_t number() const { return number_; }
  [[nodiscard]] bool isOpen() const;
  void close();
  // Closes the port if it is open, dropping what it has not delivered, and opens it under a new
  // number. Messages to the old number are refused from then on; a delivery scheduled for the
  // old number delivers nothing.
  void reopen();

 private:
  std::shared_ptr<detail::PortState> state_;
  std::int64_t number_;
};

// Posts a copy of a message to a port; false when the port is not open. Thread-safe.
bool postToPort(std::int64_t port, PortMessage message);

// The table handed to the engine so that it can post to the host's ports.
const RdzHostMessaging* hostMessagingTable();

}  // namespace rododez::platform
