#pragma once

#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace rododez::events {

// The FlatBuffers builder every event is packed with. The standard builder writes a vtable only
// up to the last slot that was added; the engine expects one entry for every slot of the table,
// so `reserveSlots` raises the tracked last slot before the table is ended.
class SlotBuilder : public flatbuffers::FlatBufferBuilder {
 public:
  explicit SlotBuilder(std::size_t initialSize = 1024, flatbuffers::Allocator* allocator = nullptr)
      : flatbuffers::FlatBufferBuilder(initialSize, allocator, false) {}

  void reserveSlots(std::uint16_t slotCount) {
    if (slotCount == 0) return;
    const auto last =
        flatbuffers::FieldIndexToOffset(static_cast<flatbuffers::voffset_t>(slotCount - 1));
    max_voffset_ = std::max(max_voffset_, last);
  }

  // Ends a table that has `slotCount` slots.
  flatbuffers::Offset<void> endTable(flatbuffers::uoffset_t start, std::uint16_t slotCount) {
    reserveSlots(slotCount);
    return flatbuffers::Offset<void>(EndTable(start));
  }
};

}  // namespace rododez::events
