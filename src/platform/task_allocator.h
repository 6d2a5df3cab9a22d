#pragma once
// The one allocator both sides of the engine interface use for blocks that change hands: request
// blocks and texts handed to the engine, and replies the stand-in engine gives back. Whoever ends
// up owning a block frees it with rdzTaskMemFree. Plain C so the engine side can include it too.

#include <stddef.h>
#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif

static inline void* rdzTaskMemAlloc(size_t size) { return malloc(size == 0 ? 1 : size); }
static inline void rdzTaskMemFree(void* block) { free(block); }

#ifdef __cplusplus
}
#endif
