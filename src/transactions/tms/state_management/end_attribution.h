#pragma once

#include <chrono>
#include <optional>

#include "bridge/model/tms_models.h"
#include "platform/clock.h"

namespace rododez::transactions {

// The engine's ends carry no id, only a status. What a transaction did tells how likely each
// status is its end: the customer's answer, when it was given, and its count-down.
struct EndCandidate {
  std::optional<bridge::RequestType> answer;  // how the customer answered it, if they did
  platform::Clock::TimePoint answeredAt;      // when, if they did
  platform::Clock::TimePoint countdownEnd;    // when its own count-down runs out
};

// The engine's clock starts a transaction's time when it sends the request, ours when it arrives,
// so its time-out end may come this much before our count-down shows 0, and an answer given this
// close to the end may reach the bank after the engine expired the transaction.
inline constexpr std::chrono::seconds kEndTolerance{2};
// How long after the customer's answer its end is expected: the answer is a round trip to the
// bank, which the engine gives up after its own network time-out (30 s by default), and its end is
// delivered after that.
inline constexpr std::chrono::seconds kAnswerGrace{60};

// How likely an end with `result` that comes at `now` is `candidate`'s; 0: it cannot be. By status:
//  - a success ends only an accepted transaction;
//  - a failure most likely a declined one, else an unanswered one the bank cancelled, an accepted
//    one last;
//  - a time-out only one not answered, or answered within `kEndTolerance` of its count-down's end
//    or after it (the bank may have expired it first); most likely once its count-down is (about)
//    over; an unanswered one with time left least (`isEarlyTimeOut`: its request reached us late);
//  - a lost connection ends nothing.
// Within one of these ranks, an answered one whose end is overdue (`kAnswerGrace` after its
// answer) is less likely than one whose end is still expected.
[[nodiscard]] int endLikelihood(bridge::TransactionResult result, const EndCandidate& candidate,
                                platform::Clock::TimePoint now);

// A time-out at `now` is `candidate`'s due end: it is unanswered and its count-down is (about)
// over, so nothing the bank says can contradict it.
[[nodiscard]] bool timeOutIsDue(const EndCandidate& candidate, platform::Clock::TimePoint now);
// A time-out at `now` could be `candidate`'s only if the engine's clock ran ahead of ours.
[[nodiscard]] bool isEarlyTimeOut(const EndCandidate& candidate, platform::Clock::TimePoint now);

}  // namespace rododez::transactions
