#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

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
// How long after a start was given up on its request may still come and take its count back (the
// engine acts on a start only once the transaction it holds is over).
inline constexpr std::chrono::minutes kRefusedStartKept{10};

// Ends carry no id, only a status: whose an end is follows from who may still have it. Each row of
// the table is one such candidate, and its kind says what it may take and for how long.
enum class CandidateKind {
  // The one in flight; the state machine makes its row when it asks.
  start,       // a start whose request has not come: the engine's refusal to start
  unanswered,  // a payment waiting for the customer
  answered,    // a payment waiting for the bank's word
  // Payments no longer in flight whose end may still come.
  givenUp,   // unanswered and given up on by its bound, or the other payment a repeat of the
             // one in flight may have been: the engine ends it by its own count
  replaced,  // unanswered, the engine put another in its place: it ended it then
  replacedDeclined,  // declined, then replaced: the engine ended it first
  replacedAnswered,  // answered, then replaced (or declined too late to come first, or its end
                     // and the next one's may have been one sent twice)
  askedAnew,         // answered, given up on by its bound, then a request with its text came: the
                     // engine, still holding it, asked anew in its place and ends it now
  late,              // answered in this session: its own end, come later than the bounds let it
  held,              // answered in a session a logout ended: the engine may still hold it
  repeat,            // took its end: only the engine's repeat of that end may still come
  // Starts given up on.
  refusedStart,        // its request may still come, and takes the count back
  tiedToStart,         // an end dropped as the start in flight's refusal or payment `serial`'s
  tiedToRefusedStart,  // the same, for the last start given up on
};

struct Candidate {
  CandidateKind kind = CandidateKind::start;
  quint64 serial = 0;  // the payment's number; the start's, for the start in flight
  std::optional<bridge::RequestType> answer = {};
  // A repeat: the end it took. A tie: the end dropped.
  std::optional<bridge::TransactionResult> end = {};
  platform::Clock::TimePoint until = {};  // where its lifetime ends (see `stands`)
  // An unanswered payment in flight: where its count-down ends.
  platform::Clock::TimePoint countdownEnd = {};
  // givenUp, late, held: the text with which the engine would ask for it anew.
  QString text = {};
  // A repeat: the customer closed the result of its end when the latest payment had this number.
  std::optional<quint64> closedBefore = {};
  // A repeat: when it took its end, which the engine repeats within `kEndTolerance`.
  platform::Clock::TimePoint takenAt = {};
  // A repeat: the answered payment in flight that could have had that end too.
  std::optional<quint64> takenOver = {};
};

// How a row may take an end.
enum class Claim {
  none,
  competes,  // it may be its own: it competes with every other that may
  late,      // only where no other may: an answered payment's own end, come late
};

// The row's lifetime: whether it still stands at `now`. A givenUp or a repeat stands until its
// `until` included (the engine delivers an end at that last moment at the latest); every other
// until its `until` excluded. The in-flight rows stand as long as their flight.
[[nodiscard]] bool stands(const Candidate& row, platform::Clock::TimePoint now);
// What the row may take by its own rule, whatever else is in flight.
[[nodiscard]] Claim claim(const Candidate& row, bridge::TransactionResult end,
                          platform::Clock::TimePoint now);
// Whether an end with `end` can be a payment's own, answered `answer`: a success only an accepted
// one's; a failure or a time-out anyone's; a lost connection ends nothing.
[[nodiscard]] bool canEnd(bridge::TransactionResult end,
                          const std::optional<bridge::RequestType>& answer);

// Who takes an end, and what that leaves behind.
struct EndDecision {
  enum class Taker {
    inFlight,    // the payment in flight: its own end
    start,       // the start in flight: the engine's refusal
    startWaits,  // the start's refusal, or payment `serial`'s: the start waits for its request
    payment,     // payment `serial`, no longer in flight: its own end, or its late end
    repeat,      // the repeat of an end taken: shown to nobody
    several,     // several may have it: nobody takes it
    nobody,      // none may have it
  };
  Taker taker = Taker::nobody;
  quint64 serial = 0;
  // inFlight: a time-out once its time was up, that another could have had too.
  bool othersCould = false;
  // payment: the answered payment in flight could have had it too.
  std::optional<quint64> over = {};
  // several: the start in flight and payment `serial` alone may have it.
  bool startTie = false;
  // several: the failure may be the bank's cancel of the unanswered payment in flight, or the
  // repeat of an end whose result the customer closed before its request came.
  bool mayBeCancel = false;
};

// The rows of every candidate but the one in flight, oldest first, and the rules between them.
class EndCandidates {
 public:
  // Who takes `end` at `now`: the one in flight (`flight`, if any) and the rows standing.
  [[nodiscard]] EndDecision whoTakes(const std::optional<Candidate>& flight,
                                     bridge::TransactionResult end,
                                     platform::Clock::TimePoint now) const;
  // The end was dropped as `decision` says: a held payment that could have had it may have taken
  // it, so that the engine still holds it is no longer known.
  void dropped(const EndDecision& decision, bridge::TransactionResult end,
               platform::Clock::TimePoint now);

  // Keeps a row (after the rows that no longer stand go).
  void add(Candidate row, platform::Clock::TimePoint now);
  // Forgets the payments' rows that no longer stand.
  void age(platform::Clock::TimePoint now);
  // Payment `serial` took `end` (over the answered payment `over` in flight, which could have had
  // it too): its rows give way to the repeat of that end.
  void take(quint64 serial, bridge::TransactionResult end, platform::Clock::TimePoint now,
            std::optional<quint64> over = std::nullopt);
  // Whether payment `serial` can still take an end of its own (it has a row that is no repeat). A
  // tie is with a start, whose refusal is a failure or a time-out, which any payment can have.
  [[nodiscard]] bool canTake(quint64 serial) const;
  // Whether payment `serial`'s end is shown when it comes: it has a late row standing.
  [[nodiscard]] bool shown(quint64 serial, platform::Clock::TimePoint now) const;
  // The one payment whose late row can take `end`, if only one can.
  [[nodiscard]] std::optional<quint64> lateOwner(bridge::TransactionResult end,
                                                 platform::Clock::TimePoint now) const;
  // The last moment a repeat of an end taken may still come, if one may at `now`.
  [[nodiscard]] std::optional<platform::Clock::TimePoint> repeatsUntil(
      platform::Clock::TimePoint now) const;
  // A payment in flight took its own end: the ones before it no longer come first.
  void overtaken();
  // The answered payment `serial` in flight took `end` as its own while the repeat of the same end
  // taken over it could still come: the two may have been one end sent twice, so the one that took
  // it first, or this one, may still end, until `until`.
  void ownTaken(quint64 serial, bridge::TransactionResult end, platform::Clock::TimePoint now,
                platform::Clock::TimePoint until);
  // A logout: no late end is shown any more.
  void sessionEnded();
  // A request with `text` came that is taken for a new payment: one the engine may still hold with
  // that text is asked anew (answered) or over within `kAnswerGrace` (unanswered).
  void requestWithText(const QString& text, platform::Clock::TimePoint now);
  // The customer closed the result of payment `serial` while the latest payment had number
  // `latest`.
  void resultClosed(quint64 serial, quint64 latest);

  // The start in flight was given up on at `now`: it is remembered until `kRefusedStartKept` after
  // that, or after the engine may let go of the last payment it held; never more of them than the
  // payments still counted (`pending`).
  void startGivenUp(platform::Clock::TimePoint now, int pending);
  // An end dropped as the start in flight's refusal or payment `serial`'s.
  void tieToStart(quint64 serial, bridge::TransactionResult end);
  // An end was dropped as the start in flight's refusal or a payment's, and the start in flight is
  // not the one tried again for the tie of the start given up on before it: it is tried again once.
  [[nodiscard]] bool startTied() const;
  // The start in flight's request came: the end tied to it, else to the last start given up on
  // (which it may be tried again in place of), if any.
  [[nodiscard]] std::optional<Candidate> startAnswered();
  // Forgets the starts given up on that can no longer come. Their ties stay until the next start is
  // given up on: only the last one's request could resolve them.
  void ageStarts(platform::Clock::TimePoint now, int pending);
  // Whether a start given up on may still be answered.
  [[nodiscard]] bool startsGivenUp() const;
  // A request took the oldest start given up on; if that was the last, the end tied to it.
  [[nodiscard]] std::optional<Candidate> refusedStartAnswered();
  // The last payment whose request came, unanswered, may be held by the engine until `until`.
  void engineMayHold(std::optional<platform::Clock::TimePoint> until) { engineMayHold_ = until; }
  [[nodiscard]] const std::optional<platform::Clock::TimePoint>& engineMayHold() const {
    return engineMayHold_;
  }

  void clear();
  [[nodiscard]] std::span<const Candidate> rows() const { return rows_; }

 private:
  [[nodiscard]] bool isPayment(const Candidate& row) const;
  std::optional<Candidate> takeTie(CandidateKind kind);
  // The rows that compete for `end` beside the one in flight.
  [[nodiscard]] std::vector<const Candidate*> competing(const std::optional<Candidate>& flight,
                                                        bridge::TransactionResult end,
                                                        platform::Clock::TimePoint now) const;
  std::vector<Candidate> rows_;
  std::optional<platform::Clock::TimePoint> engineMayHold_;
};

}  // namespace rododez::transactions
