#include "transactions/tms/state_management/end_candidates.h"

#include <algorithm>

namespace rododez::transactions {
namespace {

using Kind = CandidateKind;
using Result = bridge::TransactionResult;

// Only an engine that replaces its requests many times a second keeps this many rows.
constexpr std::size_t kRowsKept = 512;

}  // namespace

bool canEnd(Result end, const std::optional<bridge::RequestType>& answer) {
  switch (end) {
    case Result::success: return answer == bridge::RequestType::ok;
    case Result::failure:
    case Result::timeOut: return true;
    case Result::connectionLost: return false;
  }
  return false;
}

bool stands(const Candidate& row, platform::Clock::TimePoint now) {
  switch (row.kind) {
    case Kind::start:
    case Kind::unanswered:
    case Kind::answered:
    case Kind::tiedToStart:
    case Kind::tiedToRefusedStart: return true;
    case Kind::givenUp:
    case Kind::repeat: return now <= row.until;
    case Kind::replaced:
    case Kind::replacedDeclined:
    case Kind::replacedAnswered:
    case Kind::askedAnew:
    case Kind::late:
    case Kind::held:
    case Kind::refusedStart: return now < row.until;
  }
  return false;
}

Claim claim(const Candidate& row, Result end, platform::Clock::TimePoint now) {
  switch (row.kind) {
    case Kind::start:
    case Kind::unanswered:
    case Kind::answered: return canEnd(end, row.answer) ? Claim::competes : Claim::none;
    case Kind::givenUp:
    case Kind::replaced:
    case Kind::replacedDeclined:
    case Kind::replacedAnswered:
    case Kind::askedAnew:
      return stands(row, now) && canEnd(end, row.answer) ? Claim::competes : Claim::none;
    case Kind::late: return stands(row, now) && canEnd(end, row.answer) ? Claim::late : Claim::none;
    case Kind::repeat: return stands(row, now) && row.end == end ? Claim::competes : Claim::none;
    case Kind::held:
    case Kind::refusedStart:
    case Kind::tiedToStart:
    case Kind::tiedToRefusedStart: return Claim::none;
  }
  return Claim::none;
}

std::vector<const Candidate*> EndCandidates::competing(const std::optional<Candidate>& flight,
                                                       Result end,
                                                       platform::Clock::TimePoint now) const {
  const bool answered = flight && flight->kind == Kind::answered;
  // An accepted payment given up on may still be approved while the next accepted one waits: a
  // success taken for the one in flight would read as its approval, and the decline that is its
  // own would then be taken for the other.
  const bool accepted = answered && canEnd(Result::success, flight->answer);
  std::vector<const Candidate*> rows;
  for (const Candidate& row : rows_) {
    const Claim rowClaim = claim(row, end, now);
    const bool lateSuccess =
        accepted && end == Result::success &&
        (rowClaim == Claim::late ||
         (row.kind == Kind::held && stands(row, now) && canEnd(end, row.answer)));
    if (rowClaim != Claim::competes && !lateSuccess) continue;
    // A repeat follows the end it repeats sooner than a customer answers the next payment: a
    // success or a failure is no repeat while an answered payment is in flight.
    if (row.kind == Kind::repeat && answered && end != Result::timeOut) continue;
    rows.push_back(&row);
  }
  return rows;
}

EndDecision EndCandidates::whoTakes(const std::optional<Candidate>& flight, Result end,
                                    platform::Clock::TimePoint now) const {
  using Taker = EndDecision::Taker;
  const bool requested = flight && flight->kind != Kind::start;
  const bool own = requested && claim(*flight, end, now) == Claim::competes;
  const bool start = flight && !requested && claim(*flight, end, now) == Claim::competes;
  // Once the unanswered payment's count-down is over, a time-out is its own: its time is up
  // whoever's end it is, and what else could have had it still takes its own end later.
  const bool timeIsUp = own && flight->kind == Kind::unanswered && end == Result::timeOut &&
                        now >= flight->countdownEnd;
  const std::vector<const Candidate*> rows =
      timeIsUp ? std::vector<const Candidate*>{} : competing(flight, end, now);
  const std::size_t fitting = (own ? 1U : 0U) + (start ? 1U : 0U) + rows.size();
  if (fitting > 1 && rows.size() == 1 && rows.front()->kind == Kind::replacedDeclined &&
      end == Result::failure) {
    return {.taker = Taker::payment,
            .serial = rows.front()->serial,
            .over = own && flight->kind == Kind::answered ? std::optional{flight->serial}
                                                          : std::nullopt};
  }
  if (fitting > 1) {
    // The bank's cancel of the unanswered payment whose request came after the customer closed
    // the result of the end it may repeat cannot be told from that repeat.
    const bool mayBeCancel = own && flight->kind == Kind::unanswered && end == Result::failure &&
                             std::ranges::any_of(rows, [&](const Candidate* row) {
                               return row->kind == Kind::repeat && row->closedBefore &&
                                      flight->serial > *row->closedBefore;
                             });
    const bool startTie = start && fitting == 2;
    return {.taker = Taker::several,
            .serial = startTie ? rows.front()->serial : 0,
            .startTie = startTie,
            .mayBeCancel = mayBeCancel};
  }
  const auto late = lateOwner(end, now);
  if (fitting == 0) {
    return late ? EndDecision{.taker = Taker::payment, .serial = *late}
                : EndDecision{.taker = Taker::nobody};
  }
  if (own) {
    return {.taker = Taker::inFlight,
            .serial = flight->serial,
            .othersCould = timeIsUp && std::ranges::any_of(rows_, [&](const Candidate& row) {
                             return claim(row, end, now) == Claim::competes;
                           })};
  }
  if (start) {
    // The start's refusal, or the late end of the one payment answered in this session that can
    // have it: the start waits for its request.
    return late ? EndDecision{.taker = Taker::startWaits, .serial = *late}
                : EndDecision{.taker = Taker::start, .serial = flight->serial};
  }
  const Candidate& row = *rows.front();
  return {.taker = row.kind == Kind::repeat ? Taker::repeat : Taker::payment, .serial = row.serial};
}

void EndCandidates::dropped(const EndDecision& decision, Result end,
                            platform::Clock::TimePoint now) {
  std::vector<quint64> couldHave;
  for (const Candidate& row : rows_) {
    if (decision.taker == EndDecision::Taker::several) {
      if (row.kind == Kind::askedAnew && claim(row, end, now) == Claim::competes) {
        couldHave.push_back(row.serial);
      }
    } else if (row.kind == Kind::held && stands(row, now) && canEnd(end, row.answer)) {
      couldHave.push_back(row.serial);
    }
  }
  std::erase_if(rows_, [&](const Candidate& row) {
    return row.kind == Kind::held && std::ranges::find(couldHave, row.serial) != couldHave.end();
  });
}

bool EndCandidates::isPayment(const Candidate& row) const {
  switch (row.kind) {
    case Kind::givenUp:
    case Kind::replaced:
    case Kind::replacedDeclined:
    case Kind::replacedAnswered:
    case Kind::askedAnew:
    case Kind::late:
    case Kind::held:
    case Kind::repeat: return true;
    default: return false;
  }
}

void EndCandidates::add(Candidate row, platform::Clock::TimePoint now) {
  age(now);
  rows_.push_back(std::move(row));
  if (std::ranges::count_if(rows_, [this](const Candidate& kept) { return isPayment(kept); }) >
      static_cast<std::ptrdiff_t>(kRowsKept)) {
    rows_.erase(
        std::ranges::find_if(rows_, [this](const Candidate& kept) { return isPayment(kept); }));
  }
}

void EndCandidates::age(platform::Clock::TimePoint now) {
  std::erase_if(rows_, [&](const Candidate& row) { return isPayment(row) && !stands(row, now); });
}

void EndCandidates::take(quint64 serial, Result end, platform::Clock::TimePoint now,
                         std::optional<quint64> over) {
  const auto mine = [serial, this](const Candidate& row) {
    return row.serial == serial && isPayment(row) && row.kind != Kind::repeat;
  };
  const auto first = std::ranges::find_if(rows_, mine);
  if (first == rows_.end()) return;
  *first = Candidate{.kind = Kind::repeat,
                     .serial = serial,
                     .end = end,
                     .until = now + kEndTolerance,
                     .takenAt = now,
                     .takenOver = over};
  std::erase_if(rows_, mine);
}

std::optional<platform::Clock::TimePoint> EndCandidates::repeatsUntil(
    platform::Clock::TimePoint now) const {
  std::optional<platform::Clock::TimePoint> last;
  for (const Candidate& row : rows_) {
    // A repeat row may stand longer, for its own end that may still come; its repeat does not.
    const platform::Clock::TimePoint until = std::min(row.until, row.takenAt + kEndTolerance);
    // The bank's cancel is a failure: only the repeat of one can be taken for it.
    if (row.kind == Kind::repeat && row.end == Result::failure && now <= until)
      last = std::max(last.value_or(until), until);
  }
  return last;
}

bool EndCandidates::canTake(quint64 serial) const {
  return std::ranges::any_of(rows_, [&](const Candidate& kept) {
    return kept.serial == serial && isPayment(kept) && kept.kind != Kind::repeat;
  });
}

bool EndCandidates::shown(quint64 serial, platform::Clock::TimePoint now) const {
  return std::ranges::any_of(rows_, [&](const Candidate& row) {
    return row.kind == Kind::late && row.serial == serial && stands(row, now);
  });
}

std::optional<quint64> EndCandidates::lateOwner(Result end, platform::Clock::TimePoint now) const {
  std::optional<quint64> owner;
  for (const Candidate& row : rows_) {
    if (claim(row, end, now) != Claim::late) continue;
    if (owner) return std::nullopt;
    owner = row.serial;
  }
  return owner;
}

void EndCandidates::overtaken() {
  for (Candidate& row : rows_) {
    if (row.kind == Kind::replacedDeclined) row.kind = Kind::replacedAnswered;
  }
}

void EndCandidates::ownTaken(quint64 serial, Result end, platform::Clock::TimePoint now,
                             platform::Clock::TimePoint until) {
  for (Candidate& row : rows_) {
    if (row.kind != Kind::repeat || row.takenOver != serial || row.end != end ||
        !stands(row, now)) {
      continue;
    }
    row.kind = Kind::replacedAnswered;
    row.until = until;
  }
}

void EndCandidates::sessionEnded() {
  std::erase_if(rows_, [](const Candidate& row) { return row.kind == Kind::late; });
}

void EndCandidates::requestWithText(const QString& text, platform::Clock::TimePoint now) {
  age(now);
  std::vector<Candidate> anew;
  for (Candidate& row : rows_) {
    if (row.text.isEmpty() || row.text != text) continue;
    if (row.kind == Kind::givenUp) row.until = std::min(row.until, now + kAnswerGrace);
    if (row.kind == Kind::late || row.kind == Kind::held) {
      anew.push_back({.kind = Kind::askedAnew,
                      .serial = row.serial,
                      .answer = row.answer,
                      .until = now + kAnswerGrace});
    }
  }
  for (Candidate& row : anew) {
    const auto kept = std::ranges::find_if(rows_, [&](const Candidate& other) {
      return other.kind == Kind::askedAnew && other.serial == row.serial;
    });
    if (kept != rows_.end()) {
      kept->until = std::max(kept->until, row.until);
    } else {
      rows_.push_back(std::move(row));
    }
  }
}

void EndCandidates::resultClosed(quint64 serial, quint64 latest) {
  for (Candidate& row : rows_) {
    if (row.kind == Kind::repeat && row.serial == serial) row.closedBefore = latest;
  }
}

void EndCandidates::startGivenUp(platform::Clock::TimePoint now, int pending) {
  std::erase_if(rows_, [](const Candidate& row) { return row.kind == Kind::tiedToRefusedStart; });
  ageStarts(now, pending);
  for (Candidate& row : rows_) {
    if (row.kind == Kind::tiedToStart) row.kind = Kind::tiedToRefusedStart;
  }
  // An engine busy with what it holds acts on the start once that is over, which may be a day
  // away: its request is this start's until then.
  const platform::Clock::TimePoint from = engineMayHold_ ? std::max(now, *engineMayHold_) : now;
  rows_.push_back({.kind = Kind::refusedStart, .until = from + kRefusedStartKept});
}

void EndCandidates::tieToStart(quint64 serial, Result end) {
  std::erase_if(rows_, [](const Candidate& row) { return row.kind == Kind::tiedToStart; });
  rows_.push_back({.kind = Kind::tiedToStart, .serial = serial, .end = end});
}

std::optional<Candidate> EndCandidates::takeTie(Kind kind) {
  const auto tie =
      std::ranges::find_if(rows_, [kind](const Candidate& row) { return row.kind == kind; });
  if (tie == rows_.end()) return std::nullopt;
  const Candidate taken = *tie;
  rows_.erase(tie);
  return taken;
}

bool EndCandidates::startTied() const {
  // The start given up on before it still has its tie: this one was tried again in its place, and
  // its refusal earns no more tries.
  return std::ranges::any_of(rows_,
                             [](const Candidate& row) { return row.kind == Kind::tiedToStart; }) &&
         std::ranges::none_of(
             rows_, [](const Candidate& row) { return row.kind == Kind::tiedToRefusedStart; });
}

std::optional<Candidate> EndCandidates::startAnswered() {
  // A start given up on with a tie was tried again: the request of the one tried again resolves it.
  if (auto tie = takeTie(Kind::tiedToStart)) return tie;
  return takeTie(Kind::tiedToRefusedStart);
}

void EndCandidates::ageStarts(platform::Clock::TimePoint now, int pending) {
  std::erase_if(rows_, [&](const Candidate& row) {
    return row.kind == Kind::refusedStart && !stands(row, now);
  });
  // Each holds back a payment still counted, so never more of them than that.
  auto count = std::ranges::count_if(
      rows_, [](const Candidate& row) { return row.kind == Kind::refusedStart; });
  for (auto it = rows_.begin(); it != rows_.end() && count > std::max(pending, 0);) {
    if (it->kind == Kind::refusedStart) {
      it = rows_.erase(it);
      --count;
    } else {
      ++it;
    }
  }
}

bool EndCandidates::startsGivenUp() const {
  return std::ranges::any_of(rows_,
                             [](const Candidate& row) { return row.kind == Kind::refusedStart; });
}

std::optional<Candidate> EndCandidates::refusedStartAnswered() {
  const auto oldest = std::ranges::find_if(
      rows_, [](const Candidate& row) { return row.kind == Kind::refusedStart; });
  if (oldest == rows_.end()) return std::nullopt;
  rows_.erase(oldest);
  // The last one: what was dropped while it waited was not its refusal.
  if (startsGivenUp()) return std::nullopt;
  return takeTie(Kind::tiedToRefusedStart);
}

void EndCandidates::clear() {
  rows_.clear();
  engineMayHold_.reset();
}

}  // namespace rododez::transactions
