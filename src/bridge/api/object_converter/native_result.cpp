/*
 * Turns a message from a native port into a decoded event in two steps. The first checks the
 * message and copies out its four words; the second uses them to view the serialised bytes in
 * place and picks a decoder by event id. The block must therefore stay valid until the second step
 * has run.
 */
#include "bridge/api/object_converter/native_result.h"

#include <QtEndian>

#include <span>
#include <string>

namespace rododez::bridge {

std::expected<NativeResult, events::EventError> NativeResult::fromPortMessage(
    const platform::PortMessage& message) {
  if (const QString* text = message.text()) {
    return std::unexpected(events::EventError::state(text->toStdString()));
  }
  const std::span<const std::uint8_t> bytes = message.bytes();
  constexpr std::size_t kWords = 4;
  // Four 8-byte words need 32 bytes; a longer message passes and its tail is ignored.
  if (bytes.size() < kWords * 8) {
    return std::unexpected(
        events::EventError::range("unexpected message size received from native port"));
  }
  const auto word = [&bytes](std::size_t index) {
    return static_cast<std::int64_t>(qFromLittleEndian<quint64>(bytes.data() + index * 8));
  };
  return NativeResult{word(0), word(1), word(2), word(3)};
}

events::DecodeResult NativeResult::convertToFbGeneratedEvent() {
  if (address == 0) {
    return std::unexpected(events::EventError::state(
        "Buffer pointer is NULL - the result has already been converted and freed."));
  }
  const std::int64_t start = address + offset;
  // Cleared before the checks below, so a reply refused for its length or id counts as converted
  // too.
  address = 0;
  if (length < 0 || length > kMaxLength) {
    return std::unexpected(
        events::EventError::argument("Invalid length " + std::to_string(length) + " of a reply"));
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(start),
                                            static_cast<std::size_t>(length));
  // The id is the index into the decoder table, hence both bounds.
  if (eventId >= 0 && eventId < static_cast<std::int64_t>(events::kDecodableIds)) {
    return events::unpackers()[static_cast<std::size_t>(eventId)](bytes);
  }
  if (eventId == kDevEchoId) return events::decodeDevEcho(bytes);
  return std::unexpected(events::EventError::range(
      "Index out of range: index should be less than " + std::to_string(events::kDecodableIds) +
      ": " + std::to_string(eventId)));
}

}  // namespace rododez::bridge
