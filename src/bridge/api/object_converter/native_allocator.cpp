#include "bridge/api/object_converter/native_allocator.h"

#include <string.h>  // explicit_bzero

#include "platform/task_allocator.h"

#include <new>

namespace rododez::bridge {

void NativeAllocator::wipeAndFree(std::size_t slot) {
  if (blocks_[slot] == nullptr) return;
  // A request may hold a PIN or a code: no copy of it goes back to the allocator readable.
  explicit_bzero(blocks_[slot], sizes_[slot]);
  rdzTaskMemFree(blocks_[slot]);
  blocks_[slot] = nullptr;
  sizes_[slot] = 0;
}

std::uint8_t* NativeAllocator::allocate(std::size_t size) {
  size_ = size;
  current_ ^= 1u;  // the first allocation therefore uses slot 1
  auto* block = static_cast<std::uint8_t*>(rdzTaskMemAlloc(size));
  if (block == nullptr) throw std::bad_alloc();
  wipeAndFree(current_);
  blocks_[current_] = block;
  sizes_[current_] = size;
  return block;
}

void NativeAllocator::deallocate(std::uint8_t* block, std::size_t) {
  for (std::size_t slot = 0; slot < blocks_.size(); ++slot) {
    if (blocks_[slot] == block && block != nullptr) {
      wipeAndFree(slot);
      return;
    }
  }
}

std::uint8_t* NativeAllocator::take() {
  std::uint8_t* block = blocks_[current_];
  blocks_[current_] = nullptr;
  sizes_[current_] = 0;
  return block;
}

void NativeAllocator::dispose() {
  for (std::size_t slot = 0; slot < blocks_.size(); ++slot) wipeAndFree(slot);
}

int NativeAllocator::blocksHeld() const {
  return (blocks_[0] != nullptr ? 1 : 0) + (blocks_[1] != nullptr ? 1 : 0);
}

}  // namespace rododez::bridge
