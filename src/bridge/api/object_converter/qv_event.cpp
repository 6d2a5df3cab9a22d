#include "bridge/api/object_converter/qv_event.h"

#include "bridge/api/object_converter/native_allocator.h"

namespace rododez::bridge {

std::expected<QVEvent::Released, events::EventError> QVEvent::toReleased(
    const events::EventT& event) {
  // The allocator outlives the builder, so whatever the builder still holds when packing fails
  // goes back through it, and it frees the rest.
  NativeAllocator allocator;
  Released released;
  {
    events::SlotBuilder builder(kInitialBlockSize, &allocator);
    const auto root = event.pack(builder);
    builder.Finish(root);
    std::size_t reserved = 0;
    released.block = builder.ReleaseRaw(reserved, released.offset);
    released.length = reserved - released.offset;
  }
  if (allocator.take() != released.block) {
    allocator.dispose();
    return std::unexpected(events::EventError::state("Serialised event is not in the last block"));
  }
  allocator.dispose();
  return released;
}

}  // namespace rododez::bridge
