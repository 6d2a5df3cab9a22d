#pragma once

#include "events/event_registry.h"
#include "platform/native_ports.h"

#include <cstdint>
#include <expected>

namespace rododez::bridge {

// One reply message of the engine: four 64-bit words naming a serialised event in the engine's
// memory. The block stays the engine's; it is read in place once and never freed here.
struct NativeResult {
  std::int64_t eventId = 0;
  std::int64_t length = 0;
  std::int64_t address = 0;
  std::int64_t offset = 0;

  static std::expected<NativeResult, events::EventError> fromPortMessage(
      const platform::PortMessage& message);

  // Decodes the event the message names. The result can be converted once: afterwards the
  // address is cleared and a second conversion fails.
  events::DecodeResult convertToFbGeneratedEvent();

  static constexpr std::int64_t kMaxLength = 4611686018427387903;
  static constexpr std::int64_t kDevEchoId = 10011;
};

}  // namespace rododez::bridge
