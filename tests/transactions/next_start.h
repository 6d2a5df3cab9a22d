#pragma once
// A counted payment is started only once no repeat of the last failure can come, `kEndTolerance`
// after it: a test that waits for the next payment's panel lets the clock move on to that start,
// as a customer waits for it.

#include <chrono>

#include "platform/clock.h"
#include "transactions/tms/state_management/end_candidates.h"
#include "transactions/tms/state_management/tms_bloc.h"

namespace rododez::testing {

// Moves `clock` on to the start of the counted payment `bloc` waits to start, when it is due
// within `kEndTolerance` of `from`; whether it did.
inline bool moveToNextStart(platform::ManualClock& clock, const transactions::TmsBloc& bloc,
                            platform::Clock::TimePoint from) {
  if (!bloc.isOpen() || bloc.pendingCount() <= 0) return false;
  const std::optional<platform::Clock::TimePoint> next = clock.nextDue();
  if (!next || *next > from + transactions::kEndTolerance + std::chrono::milliseconds(1)) {
    return false;
  }
  clock.set(*next);
  return true;
}

}  // namespace rododez::testing
