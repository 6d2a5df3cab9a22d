#pragma once

#include <flatbuffers/allocator.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace rododez::bridge {

// Memory provider of the builder during one serialisation. Blocks come from the shared task
// allocator, so the finished block can be handed to the engine as it is; at most two blocks exist
// at once (the old and the new one while the builder grows).
class NativeAllocator final : public flatbuffers::Allocator {
 public:
  NativeAllocator() = default;
  NativeAllocator(const NativeAllocator&) = delete;
  NativeAllocator& operator=(const NativeAllocator&) = delete;
  ~NativeAllocator() override { dispose(); }

  std::uint8_t* allocate(std::size_t size) override;
  void deallocate(std::uint8_t* block, std::size_t size) override;

  // Hands the block in use over to the caller; the allocator forgets it.
  std::uint8_t* take();
  // Frees whatever blocks are still held.
  void dispose();

  [[nodiscard]] std::size_t lastAllocationSize() const { return size_; }
  [[nodiscard]] int blocksHeld() const;

 private:
  // Overwrites the block of a slot and frees it.
  void wipeAndFree(std::size_t slot);

  std::array<std::uint8_t*, 2> blocks_{nullptr, nullptr};
  std::array<std::size_t, 2> sizes_{0, 0};
  std::size_t current_ = 0;
  std::size_t size_ = 0;
};

}  // namespace rododez::bridge
