#pragma once

#include "events/event_base.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>

namespace rododez::bridge {

class QVEvent {
 public:
  // Receives the serialised event: the block (from the shared task allocator), the offset of the
  // event's first byte in it, and the event's length. Ownership of the block passes with the
  // call; when the consumer fails, the block is freed here.
  using Consumer = std::function<std::expected<void, events::EventError>(
      std::uint8_t* block, std::size_t offset, std::size_t length)>;

  static constexpr std::size_t kInitialBlockSize = 1024;

  // Serialises the event straight into native memory and hands the block to the consumer.
  static std::expected<void, events::EventError> toReleasedFlatBuffer(const events::EventT& event,
                                                                      const Consumer& consumer);
};

}  // namespace rododez::bridge
