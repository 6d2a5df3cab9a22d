#include "transactions/tms/state_management/end_attribution.h"

namespace rododez::transactions {

bool canEnd(bridge::TransactionResult result, const EndCandidate& candidate,
            platform::Clock::TimePoint now) {
  switch (result) {
    case bridge::TransactionResult::success: return candidate.answer == bridge::RequestType::ok;
    case bridge::TransactionResult::timeOut: return now >= candidate.countdownEnd - kEndTolerance;
    case bridge::TransactionResult::failure: return true;
    case bridge::TransactionResult::connectionLost: return false;
  }
  return false;
}

}  // namespace rododez::transactions
