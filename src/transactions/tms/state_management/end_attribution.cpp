/*
 * Stateless rules that match an end, known only by its status, to the records that may own it, and
 * bound how long to wait for one.
 */
#include "transactions/tms/state_management/end_attribution.h"

namespace rododez::transactions {

bool canEnd(bridge::TransactionResult result, const std::optional<bridge::RequestType>& answer) {
  switch (result) {
    // An unanswered transaction has an empty optional, which never equals `ok`, so it cannot take
    // a success.
    case bridge::TransactionResult::success: return answer == bridge::RequestType::ok;
    case bridge::TransactionResult::failure:
    case bridge::TransactionResult::timeOut: return true;
    case bridge::TransactionResult::connectionLost: return false;
  }
  return false;
}

bool canEnd(bridge::TransactionResult result, const EndRecord& record) {
  // The end taken overrides the answer: after a time-out, a failure no longer fits.
  if (record.ended) return result == *record.ended;
  return canEnd(result, record.answer);
}

bool comesFirst(bridge::TransactionResult result, const EndRecord& record) {
  return record.replaced && !record.ended && !record.answeredLate && !record.overtaken &&
         record.answer == bridge::RequestType::cancel &&
         result == bridge::TransactionResult::failure;
}

platform::Clock::TimePoint lastEndOf(platform::Clock::TimePoint countdownEnd,
                                     const std::optional<platform::Clock::TimePoint>& answeredAt,
                                     const std::optional<platform::Clock::TimePoint>& replacedAt) {
  // Replacement outranks the answer: answered at 30 s and replaced at 50 s gives 110 s, not 90 s.
  if (replacedAt) return *replacedAt + kAnswerGrace;
  return answeredAt.value_or(countdownEnd) + kAnswerGrace;
}

}  // namespace rododez::transactions
