#pragma once

#include "events/event_base.h"
#include "platform/task_allocator.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <utility>

namespace rododez::bridge {

class QVEvent {
 public:
  // A serialised event: the block (from the shared task allocator), the offset of the event's
  // first byte in it, and the event's length.
  struct Released {
    std::uint8_t* block = nullptr;
    std::size_t offset = 0;
    std::size_t length = 0;
  };

  static constexpr std::size_t kInitialBlockSize = 1024;

  // Serialises the event straight into native memory; the caller owns the block.
  static std::expected<Released, events::EventError> toReleased(const events::EventT& event);

  // Serialises the event and hands the block to `consumer(block, offset, length)`, which returns
  // a `std::expected<void, events::EventError>`. Ownership of the block passes with the call;
  // when the consumer fails, the block is freed here. Called in place, not through a function
  // object: every request takes this path.
  template <typename Consumer>
  static std::expected<void, events::EventError> toReleasedFlatBuffer(const events::EventT& event,
                                                                      Consumer&& consumer) {
    auto released = toReleased(event);
    if (!released) return std::unexpected(std::move(released.error()));
    std::expected<void, events::EventError> consumed =
        std::forward<Consumer>(consumer)(released->block, released->offset, released->length);
    if (!consumed) rdzTaskMemFree(released->block);
    return consumed;
  }
};

}  // namespace rododez::bridge
