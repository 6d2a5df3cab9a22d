#include "platform/wake_lock.h"

#include <atomic>

namespace rododez::platform {
namespace {
std::atomic<bool> requested{false};
}  // namespace

void keepDisplayAwake() {
  // No screen-saver inhibition service is linked into this build; the request is recorded so
  // that a desktop integration can honour it.
  requested = true;
}

bool displayKeptAwake() { return requested; }

}  // namespace rododez::platform
