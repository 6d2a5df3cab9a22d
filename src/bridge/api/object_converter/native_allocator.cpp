#include "bridge/api/object_converter/native_allocator.h"

#include "platform/task_allocator.h"

#include <new>

namespace rododez::bridge {

std::uint8_t* NativeAllocator::allocate(std::size_t size) {
  size_ = size;
  current_ ^= 1u;  // the first allocation therefore uses slot 1
  auto* block = static_cast<std::uint8_t*>(rdzTaskMemAlloc(size));
  if (block == nullptr) throw std::bad_alloc();
  if (blocks_[current_] != nullptr) rdzTaskMemFree(blocks_[current_]);
  blocks_[current_] = block;
  return block;
}

void NativeAllocator::deallocate(std::uint8_t* block, std::size_t) {
  for (auto& held : blocks_) {
    if (held == block && held != nullptr) {
      rdzTaskMemFree(held);
      held = nullptr;
      return;
    }
  }
}

std::uint8_t* NativeAllocator::take() {
  std::uint8_t* block = blocks_[current_];
  blocks_[current_] = nullptr;
  return block;
}

void NativeAllocator::dispose() {
  for (auto& held : blocks_) {
    if (held != nullptr) rdzTaskMemFree(held);
    held = nullptr;
  }
}

int NativeAllocator::blocksHeld() const {
  return (blocks_[0] != nullptr ? 1 : 0) + (blocks_[1] != nullptr ? 1 : 0);
}

}  // namespace rododez::bridge
