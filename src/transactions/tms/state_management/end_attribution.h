#pragma once

#include <chrono>
#include <optional>

#include "bridge/model/tms_models.h"
#include "platform/clock.h"

namespace rododez::transactions {

// The engine's clock starts a transaction's time when it sends the request, ours when it arrives,
// so its time-out end may come this much before our count-down shows 0. An end the engine sends
// again comes within this much of the first.
inline constexpr std::chrono::seconds kEndTolerance{2};
// How long after the customer's answer its end is expected: the answer is a round trip to the
// bank, which the engine gives up after its own network time-out (30 s by default), and its end is
// delivered after that.
inline constexpr std::chrono::seconds kAnswerGrace{60};
// How long after the customer's answer its own end is still shown when it comes later than that
// (a bank or a network slow for minutes), where nothing else can have it: a customer who read that
// the connection was lost learns how it went, and may not pay twice.
inline constexpr std::chrono::minutes kLateEndBound{10};

// A transaction that is no longer in flight but whose end, or a repeat of the end it took, may
// still come. Ends carry no id, only a status: such a record keeps an end that may be its own from
// being shown on another transaction.
struct EndRecord {
  quint64 serial = 0;                         // the transaction's number, in the order they came
  std::optional<bridge::RequestType> answer;  // how the customer answered it, if they did
  // It took this end: only a repeat of it may still come.
  std::optional<bridge::TransactionResult> ended;
  // The customer closed the result of the end it took when the latest transaction had this
  // number: those numbered higher came after that.
  std::optional<quint64> closedBefore;
  // The customer answered it and waits to learn how it went (the engine put another transaction in
  // its place before its end came).
  bool awaited = false;
  // The engine put another transaction in its place: it ended it then.
  bool replaced = false;
  // Its lost-connection page was shown since the customer answered it.
  bool lostShown = false;
  // Until then its end (or the repeat of the one it took) can come by the engine's own bounds: it
  // competes for every end it can have.
  platform::Clock::TimePoint until;
  // Answered in the customer's session: until then its own end, come later than the engine's
  // bounds let it, is still shown where nothing else can have it. It competes for nothing.
  std::optional<platform::Clock::TimePoint> lateUntil;
  // The customer answered it only once its count-down was over, or within `kEndTolerance` before
  // its end: the engine, by its own clock (that much ahead of ours at most), may have let it go by
  // then, and what took its place need not have replaced it.
  bool answeredLate = false;
  // Its text: the engine asks anew with it for one it still holds.
  QString text = {};
  // Answered in a session a logout ended, its end not come: until then the engine may still hold
  // it while the bank's word is late, and ask anew with its text in its place. Nothing of it is
  // shown any more, but that end is not the next session's either.
  std::optional<platform::Clock::TimePoint> heldUntil = {};
  // A transaction after it took its own end: the engine ends them in order, so its end, should it
  // still come, no longer comes before theirs.
  bool overtaken = false;
};

// Whether an end with `result` can belong to a transaction answered `answer`: a success only to
// an accepted one; a failure to any (the bank may decline or cancel whatever it holds); a time-out
// to any (the engine's clock may run ahead of ours, or the answer reach the bank too late); a lost
// connection to none, for it ends nothing.
[[nodiscard]] bool canEnd(bridge::TransactionResult result,
                          const std::optional<bridge::RequestType>& answer);
// Whether the end can be `record`'s: its own end, or a repeat of the one it took.
[[nodiscard]] bool canEnd(bridge::TransactionResult result, const EndRecord& record);
// Whether `record` takes the end before the transactions after it that can have it too: one the
// customer declined and the engine replaced before its end takes the first failure, for the
// engine ended it first, and declined only says what the customer decided. Not a time-out: that
// says the customer's time ran out, which is not what they did, and it is what the one after it
// is sent when its own count-down ends. Not one answered only once its count-down was over, or
// within the engine's lag before its end: the engine may have let it go by then, and ended it with
// its time-out. Nor once a transaction after
// it took its own end: it came before this one's, which is then not the first.
[[nodiscard]] bool comesFirst(bridge::TransactionResult result, const EndRecord& record);

// The last moment a transaction's end can come, by the engine's own bounds: the engine expires an
// unanswered transaction at its count-down's end, ends an answered one within its answer's round
// trip, and ends one at once when it puts another in its place; each end is delivered within
// `kAnswerGrace`.
[[nodiscard]] platform::Clock::TimePoint lastEndOf(
    platform::Clock::TimePoint countdownEnd,
    const std::optional<platform::Clock::TimePoint>& answeredAt,
    const std::optional<platform::Clock::TimePoint>& replacedAt);

}  // namespace rododez::transactions
