#include "bridge/api/object_converter/qv_event.h"

#include "bridge/api/object_converter/native_allocator.h"
#include "platform/task_allocator.h"

namespace rododez::bridge {

std::expected<void, events::EventError> QVEvent::toReleasedFlatBuffer(const events::EventT& event,
                                                                      const Consumer& consumer) {
  // The allocator outlives the builder, so whatever the builder still holds when packing fails
  // goes back through it, and it frees the rest.
  NativeAllocator allocator;
  std::uint8_t* block = nullptr;
  std::size_t offset = 0;
  std::size_t length = 0;
  {
    events::SlotBuilder builder(kInitialBlockSize, &allocator);
    const auto root = event.pack(builder);
    builder.Finish(root);
    std::size_t reserved = 0;
    block = builder.ReleaseRaw(reserved, offset);
    length = reserved - offset;
  }
  if (allocator.take() != block) {
    allocator.dispose();
    return std::unexpected(events::EventError::state("Serialised event is not in the last block"));
  }
  allocator.dispose();
  auto consumed = consumer(block, offset, length);
  if (!consumed) rdzTaskMemFree(block);
  return consumed;
}

}  // namespace rododez::bridge
