#pragma once

#include <chrono>
#include <optional>

#include "bridge/model/tms_models.h"
#include "platform/clock.h"

namespace rododez::transactions {

// The engine's ends carry no id, only a status. What a transaction did tells which statuses can
// be its end: a success only ends one the customer accepted, a time-out only one whose own
// count-down is (about) over; a failure (the bank declined or cancelled it) can end any.
struct EndCandidate {
  std::optional<bridge::RequestType> answer;  // how the customer answered it, if they did
  platform::Clock::TimePoint countdownEnd;    // when its own count-down runs out
};

// The engine's clock starts a transaction's time when it sends the request, ours when it arrives,
// so its time-out end may come this much before our count-down shows 0.
inline constexpr std::chrono::seconds kEndTolerance{2};

// Whether an end with `result` (never a lost connection, which ends nothing) can be `candidate`'s
// at `now`.
[[nodiscard]] bool canEnd(bridge::TransactionResult result, const EndCandidate& candidate,
                          platform::Clock::TimePoint now);

}  // namespace rododez::transactions
