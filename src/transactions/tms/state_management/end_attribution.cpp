#include "transactions/tms/state_management/end_attribution.h"

namespace rododez::transactions {

namespace {

// The rank of `result` on `candidate` by what the customer did and its count-down; 0: never.
int rankOf(bridge::TransactionResult result, const EndCandidate& candidate,
           platform::Clock::TimePoint now) {
  switch (result) {
    case bridge::TransactionResult::success:
      return candidate.answer == bridge::RequestType::ok ? 1 : 0;
    case bridge::TransactionResult::failure:
      if (!candidate.answer) return 2;
      return *candidate.answer == bridge::RequestType::cancel ? 3 : 1;
    case bridge::TransactionResult::timeOut:
      if (candidate.answer && candidate.answeredAt < candidate.countdownEnd - kEndTolerance) {
        return 0;  // answered in time: the bank had the answer before it could expire
      }
      return isEarlyTimeOut(candidate, now) ? 1 : 2;
    case bridge::TransactionResult::connectionLost: return 0;
  }
  return 0;
}

}  // namespace

int endLikelihood(bridge::TransactionResult result, const EndCandidate& candidate,
                  platform::Clock::TimePoint now) {
  const int rank = rankOf(result, candidate, now);
  if (rank == 0) return 0;
  const bool overdue = candidate.answer && now - candidate.answeredAt >= kAnswerGrace;
  return rank * 2 + (overdue ? 0 : 1);
}

bool timeOutIsDue(const EndCandidate& candidate, platform::Clock::TimePoint now) {
  return !candidate.answer && now >= candidate.countdownEnd - kEndTolerance;
}

bool isEarlyTimeOut(const EndCandidate& candidate, platform::Clock::TimePoint now) {
  return !candidate.answer && now < candidate.countdownEnd - kEndTolerance;
}

}  // namespace rododez::transactions
