/*
 * Hands an error text to the one handler the process has installed, or to standard error when that
 * handler is empty. A mutex guards the shared handler while it is read or replaced.
 */
#include "platform/unhandled_error.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace rododez::platform {
namespace {

std::mutex& handlerMutex() {
  static std::mutex mutex;
  return mutex;
}

UnhandledErrorHandler& currentHandler() {
  static UnhandledErrorHandler handler;
  return handler;
}

}  // namespace

void reportUnhandledError(std::string_view text) {
  UnhandledErrorHandler handler;
  {
    // The handler is copied under the lock and called after its release, so a handler may itself
    // call setUnhandledErrorHandler without deadlocking.
    std::scoped_lock lock(handlerMutex());
    handler = currentHandler();
  }
  if (handler) {
    handler(text);
    return;
  }
  const std::string line = "Unhandled error: " + std::string(text) + "\n";
  std::fputs(line.c_str(), stderr);
}

UnhandledErrorHandler setUnhandledErrorHandler(UnhandledErrorHandler handler) {
  std::scoped_lock lock(handlerMutex());
  return std::exchange(currentHandler(), std::move(handler));
}

}  // namespace rododez::platform
