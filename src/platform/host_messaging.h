#pragma once
// The host's messaging interface as the engine sees it: a table of functions that post a message
// to one of the host's receive ports. Posting is allowed from any thread, also from inside a call
// the host made into the engine; the host delivers each port's messages later, on its UI thread,
// in the order they were posted. Plain C so the engine side can include it too.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RdzHostMessaging {
  // Size of this structure, so an engine can tell which functions the host offers.
  uint32_t structSize;
  // Posts a copy of `length` bytes to `port`. Returns 1 when the port is open, 0 otherwise.
  int32_t (*postBytes)(int64_t port, const uint8_t* data, int64_t length);
  // Posts a copy of a NUL-terminated UTF-8 text (an error report) to `port`. Returns 1 or 0 as
  // above.
  int32_t (*postText)(int64_t port, const char* utf8);
} RdzHostMessaging;

#ifdef __cplusplus
}
#endif
