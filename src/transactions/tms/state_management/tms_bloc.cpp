#include "transactions/tms/state_management/tms_bloc.h"

#include <QDebug>

#include <algorithm>
#include <cstdint>

#include "platform/overloaded.h"

namespace rododez::transactions {
namespace {

// Whether `record` can still have an end at `now`: a repeat within `kEndTolerance` of the end it
// repeats, and the end of an unanswered one given up on within `kAnswerGrace` of its count-down's
// end, both that far included (the engine delivers it at that last moment at the latest). An
// answered one given up on by its bound was given up at that very moment, and one replaced was
// ended then: what comes at their last moment is no longer theirs.
bool mayStillEnd(const EndRecord& record, platform::Clock::TimePoint now) {
  const bool lastMomentIncluded = record.ended || (!record.answer && !record.replaced);
  return lastMomentIncluded ? record.until >= now : record.until > now;
}

}  // namespace

TmsBloc::TmsBloc(bridge::MasterEventListener& api, bridge::SdkHandlerRepo& repo,
                 TransactionJsonParser& parser, Options options)
    : Bloc<TmsEvent, TmsState>(TmsInitial{}, framework::Ordering::Sequential),
      api_(api),
      repo_(repo),
      parser_(parser),
      options_(std::move(options)) {
  if (options_.clock == nullptr) options_.clock = &platform::Clock::system();
  api_.addListener(&tmsListener_);
  api_.addListener(&engineListener_);
  listenerAdded_ = true;
  tmsStreamSub_ = tmsListener_.tmsStream().listen(
      [this](const bridge::TransactionModel& model) { onTransactionRequest(model); });
  tmsResultSub_ = tmsListener_.tmsResultStream().listen(
      [this](const bridge::TransactionResult& result) { add(TransactionEnded{result}); });
  tmsTriggerReqSub_ = tmsListener_.triggerRequestStream().listen(
      [this](const bridge::TmsBannerType& banner) { onBanner(banner); });
  displayMessageSub_ = tmsListener_.displayMessageResultStream().listen(
      [this](const bridge::DisplayMessageModel& model) { add(ShowDisplayMessage{model}); });
  loginPromptSub_ = engineListener_.userLoggedInStream().listen([this](const bool& loggedIn) {
    if (!loggedIn) add(EngineRestarted{});
  });
}

TmsBloc::~TmsBloc() {
  if (!isClosed()) TmsBloc::close();
}

void TmsBloc::close() {
  tmsStreamSub_.cancel();
  tmsResultSub_.cancel();
  tmsTriggerReqSub_.cancel();
  displayMessageSub_.cancel();
  loginPromptSub_.cancel();
  if (listenerAdded_) {
    api_.removeListener(&tmsListener_);
    api_.removeListener(&engineListener_);
    listenerAdded_ = false;
  }
  parser_.resetData();
  Bloc::close();
}

bool TmsBloc::isOpen() const {
  return dashboardHolds_ && screen_ == Screen::nothing && !inFlight_ && outcomes_.empty();
}

bool TmsBloc::isInProgress() const {
  if (!inFlight_ || !inFlight_->requested) return false;
  const Presence presence = inFlight_->presence;
  return presence == Presence::shown || presence == Presence::lost ||
         (presence == Presence::replaced && inFlight_->answered());
}

void TmsBloc::onBanner(const bridge::TmsBannerType& bannerType) {
  if (bannerType == bridge::TmsBannerType::displayMessage()) {
    // A display message starts at once, whatever is shown or in flight; its panel takes the place
    // of what is on screen when it comes.
    repo_.startTransaction(bannerType);
    return;
  }
  ++pendingCount_;
  // The engine has something new: a start that failed before may succeed now.
  startStalled_ = false;
  if (inFlight_ && !inFlight_->requested) inFlight_->bannerSince = true;
  checkAndStart();
}

void TmsBloc::checkAndStart() {
  if (!isOpen() || pendingCount_ <= 0 || startStalled_) return;
  --pendingCount_;
  beginFlight();
  scheduleBound(inFlight_->serial, kStartBound);
  repo_.startTransaction(bridge::TmsBannerType::transaction());
}

void TmsBloc::beginFlight() {
  inFlight_.emplace();
  inFlight_->serial = ++nextSerial_;
  inFlight_->since = options_.clock->now();
}

void TmsBloc::onTransactionRequest(const bridge::TransactionModel& model) {
  add(ShowTransaction{model});
}

void TmsBloc::showTransaction(const ShowTransaction& show) {
  bridge::TransactionModel model = show.model;
  // What the request asked for, before it is held to a day: the engine counts that.
  const std::int64_t askedSeconds = std::max(model.timeout, 0);
  // Every bound stays finite and within what a timer can wait, and no time-out counts below 0.
  model.timeout = std::clamp(model.timeout, 0, kLongestSeconds);
  // Its own request again, while the transaction's panel is on screen (or comes back once the
  // page over it is closed) waiting for its answer, is the engine repeating itself: a repeat
  // carries the time left (by the engine's clock, which may lag ours by `kEndTolerance`), so one
  // that gives more time is the bank asking anew, and one that gives less is the engine's own
  // count-down, which ends sooner than ours: the panel counts that.
  // Once answered or over, the same text is a new transaction too: a login confirmation reads the
  // same every time. One given up on (a logout closed its panel) is still repeated by the engine,
  // which holds it yet: its repeat is not the next session's to see.
  if (inFlight_ && inFlight_->received && !inFlight_->answered() &&
      inFlight_->received->model.text == model.text) {
    const platform::Clock::TimePoint now = options_.clock->now();
    const platform::Clock::Duration left = countdownEndOf(*inFlight_) - now;
    // Judged by the engine's own count, which goes on past the day ours is held to.
    const platform::Clock::Duration leftAsked =
        inFlight_->since + std::chrono::seconds(inFlight_->askedSeconds) - now;
    const std::chrono::seconds asked{askedSeconds};
    // Once its panel's count-down (held to a day) is over, a request that gives more than the
    // engine's lag can explain is no repeat of it: the engine asks anew, and the customer, whose
    // time with that panel is up, is shown it.
    const bool anew = left <= platform::Clock::Duration::zero() && asked > left + kEndTolerance &&
                      inFlight_->presence != Presence::gaveUp;
    // One a logout gave up is still the ended session's, while nobody is logged in and its
    // count-down runs, whatever time its repeat gives (the engine's clock may lag ours by more than
    // `kEndTolerance`): were it the bank asking anew, the payment it held would still be that
    // customer's, not the next session's to see.
    const bool ofEndedSession =
        inFlight_->sessionEnded && !dashboardHolds_ && left > platform::Clock::Duration::zero();
    if (left + kEndTolerance > platform::Clock::Duration::zero() &&
        (asked <= leftAsked + kEndTolerance || ofEndedSession) && !anew) {
      inFlight_->repeated = true;
      if (asked + kEndTolerance < left) {
        // It may as well be a new transaction the engine put in its place with the same text:
        // the end of the one it held comes then, and this one's own end after it.
        inFlight_->twinAt = now;
        inFlight_->twinEnd = now + std::chrono::seconds(model.timeout);
        // Also for one a logout or its panel's count-down gave up: the engine's count, which its
        // bound and its record follow, ends sooner all the same.
        countRepeatedTime(model.timeout);
      } else if (inFlight_->presence != Presence::gaveUp &&
                 left > platform::Clock::Duration::zero() && asked > left + kEndTolerance &&
                 asked <= leftAsked + kEndTolerance && leftAsked > left + kEndTolerance) {
        // Its panel's count-down, held to a day, ends before the engine's: the engine holds the
        // payment for the time its repeat gives, and the panel still counting counts that (a day
        // at most from this request), not leaving the customer a time-out while the payment still
        // waits. (Once its count-down is over, or it was given up, the customer's time with it is
        // up: a request with its text after that is as likely a new payment.)
        const auto elapsed = std::chrono::floor<std::chrono::seconds>(now - inFlight_->since);
        countRepeatedTime(model.timeout);
        // The engine's own count goes on past the day its panel counts.
        inFlight_->askedSeconds = elapsed.count() + askedSeconds;
      }
      return;
    }
  }
  const bool parsedOk = parser_.fetchAndParseJson(model.text);
  TransactionPanelModel panel =
      TransactionPanelModel::build(parser_, parsedOk, model.text, options_.textLimits);
  transactionText_ = model.text;
  // The engine holds one transaction of ours: this is the one started, or one that takes the place
  // of a transaction the engine no longer holds (whose end may still come late).
  // The engine acts on a start only once the transaction it holds is over: one whose count-down
  // ended unanswered (by the engine's clock, which may lag ours by `kEndTolerance`) is over even
  // when its end is still on its way.
  const bool overByItsTime = inFlight_ && inFlight_->requested && !inFlight_->answered() &&
                             countdownEndOf(*inFlight_) <= options_.clock->now() + kEndTolerance;
  if (inFlight_ && inFlight_->requested) abandon(/*replaced=*/true);
  {
    // The engine may still hold an answered transaction given up on by its bound, whose bank's
    // word is late: a request with its text is then the engine asking anew in its place, which
    // ends that one now, and its end comes within `kAnswerGrace`. (One the engine already put
    // another in place of was ended then.) So too for one of a session a logout ended.
    const platform::Clock::TimePoint now = options_.clock->now();
    ageRecords();
    for (EndRecord& record : records_) {
      const bool held = (record.lateUntil && *record.lateUntil > now) ||
                        (record.heldUntil && *record.heldUntil > now);
      if (record.answer && !record.ended && !record.replaced && held && record.text == model.text) {
        record.until = std::max(record.until, now + kAnswerGrace);
      }
      // One unanswered that it may still hold (the other transaction a repeat may have been, or
      // one given up on) is over now: this takes its place, or is that one asked anew, and an end
      // of what it replaces comes within `kAnswerGrace`.
      if (!record.answer && !record.ended && record.text == model.text) {
        record.until = std::min(record.until, now + kAnswerGrace);
      }
    }
  }
  if (inFlight_ && !inFlight_->requested && inFlight_->tieWithStart) {
    // The start's request came: the end dropped as either its refusal or the end of one given up
    // on was no refusal, so it was that one's.
    takeTiedEnd(*inFlight_->tieWithStart);
  }
  ageRefusedStarts();
  if ((!inFlight_ || overByItsTime) && !refusedStarts_.empty()) {
    // A start was given up on (its bound passed, or an end was taken as its refusal), yet this is
    // its request: its payment is counted no more. A later start may have been answered first,
    // so every start given up on keeps its place until its own request comes or it ages.
    const bool lastGivenUp = refusedStarts_.size() == 1;
    refusedStarts_.pop_front();
    --pendingCount_;
    // The end taken as the last start's refusal was not one, so it is the late end of the one
    // answered payment that could have had it.
    if (lastGivenUp && refusalInDoubt_) takeLateEnd(*refusalInDoubt_);
    // Neither was the end dropped while that start waited, before its bound passed.
    if (lastGivenUp && tieWithRefused_) takeTiedEnd(*tieWithRefused_);
  }
  if (refusedStarts_.empty()) {
    refusalInDoubt_.reset();
    tieWithRefused_.reset();
  }
  startStalled_ = false;
  beginFlight();
  inFlight_->requested = true;
  inFlight_->received = TransactionReceived{model, parsedOk, model.timeout, std::move(panel)};
  inFlight_->askedSeconds = askedSeconds;
  engineMayHoldUntil_ = inFlight_->since + std::chrono::seconds(askedSeconds);
  scheduleBound(inFlight_->serial, boundOf(*inFlight_) - inFlight_->since);
  if (dashboardHolds_ && screen_ != Screen::closable && outcomes_.empty()) showPanel();
}

void TmsBloc::takeTiedEnd(const std::pair<quint64, bridge::TransactionResult>& tie) {
  const auto [serial, result] = tie;
  ageRecords();
  const auto record = std::ranges::find_if(
      records_, [serial](const EndRecord& kept) { return kept.serial == serial && !kept.ended; });
  if (record != records_.end() && canEnd(result, *record)) {
    if (record->awaited || (record->lateUntil && *record->lateUntil > options_.clock->now())) {
      expect(record->serial, result, lostPageUp(record->serial), /*delayed=*/true);
    }
    takeEnd(*record, result);
  }
}

void TmsBloc::countRepeatedTime(int secondsAsked) {
  InFlight& flight = *inFlight_;
  const platform::Clock::TimePoint now = options_.clock->now();
  // Whole seconds from its start, rounded down: it ends no later than the engine's.
  const auto elapsed = std::chrono::floor<std::chrono::seconds>(now - flight.since);
  // Held to a day from this request, as every count is.
  const int timeout = static_cast<int>(std::clamp<std::int64_t>(elapsed.count() + secondsAsked, 0,
                                                                elapsed.count() + kLongestSeconds));
  flight.received->model.timeout = timeout;
  flight.askedSeconds = timeout;
  engineMayHoldUntil_ = flight.since + std::chrono::seconds(timeout);
  flight.received->timeout = std::min(flight.received->timeout, timeout);
  scheduleBound(flight.serial, std::max(boundOf(flight) - now, platform::Clock::Duration::zero()));
  if (flight.presence == Presence::shown && screen_ == Screen::transaction) showPanel();
}

void TmsBloc::showPanel() {
  InFlight& flight = *inFlight_;
  TransactionReceived received = *flight.received;
  // A panel that comes back counts down what is left of the transaction's time.
  received.timeout = std::max(0, std::min(received.timeout, secondsLeft(flight)));
  flight.presence = Presence::shown;
  screen_ = Screen::transaction;
  resultShown_ = false;
  shownSerial_ = flight.serial;
  // Also when it comes back: a window hidden in the tray would let it run out unseen.
  if (options_.bringWindowToFront) options_.bringWindowToFront();
  emitState(std::move(received));
}

void TmsBloc::answer(bridge::RequestType type) {
  // Only the transaction whose panel is on screen can be answered, and only once: the engine holds
  // no other, and a second answer would contradict the first.
  if (!inFlight_ || !inFlight_->requested || inFlight_->presence != Presence::shown ||
      inFlight_->answered() || inFlight_->mayBeCancelled) {
    return;
  }
  inFlight_->answer = type;
  inFlight_->answeredAt = options_.clock->now();
  // A lost-connection page read before the answer says nothing of how the answer went: by its
  // bound the customer reads one again.
  inFlight_->lostShown = false;
  // The engine holds an answered one until the bank's word, which comes within minutes, not by
  // its count.
  engineMayHoldUntil_.reset();
  scheduleBound(inFlight_->serial, kAnswerGrace);
  emitState(TransactionResponseLoading{});
  repo_.triggerDisplayConfirmation(bridge::DisplayConfirmationRequestModel{
      bridge::confirmationTypeOf(type), inFlight_->received->model.text});
}

void TmsBloc::onTransactionEnd(bridge::TransactionResult result) {
  if (result == bridge::TransactionResult::connectionLost) {
    // Not an end, of a start neither: the transaction stays in flight, and a later end still tells
    // how it went.
    if (inFlight_ && inFlight_->requested) onConnectionLost();
    return;
  }
  ageRecords();
  const platform::Clock::TimePoint now = options_.clock->now();
  // Everything the end can belong to. A start takes the engine's refusal to start, which is never
  // a success.
  const bool requested = inFlight_ && inFlight_->requested;
  const bool own = requested && canEnd(result, inFlight_->answer);
  const bool start = inFlight_ && !requested && result != bridge::TransactionResult::success;
  int fitting = (own ? 1 : 0) + (start ? 1 : 0);
  // A time-out once the unanswered one's count-down is over is its own: it is what the engine
  // sends then, and the customer's time is up whichever it is. Nothing given up on takes it
  // instead; each still takes its own end later.
  const bool timeIsUp = own && !inFlight_->answered() &&
                        result == bridge::TransactionResult::timeOut &&
                        now >= countdownEndOf(*inFlight_);
  // Where another could have had that time-out, the one in flight's own may still come (what the
  // engine sends an unanswered one once its count-down is over): its record competes for a
  // time-out as long as that of one given up on would, not only for the repeat of one.
  const bool ownMayFollow = own && !inFlight_->answered() &&
                            result == bridge::TransactionResult::timeOut &&
                            now + kEndTolerance >= countdownEndOf(*inFlight_) &&
                            std::ranges::any_of(records_, [&](const EndRecord& other) {
                              return mayStillEnd(other, now) && canEnd(result, other);
                            });
  auto record = records_.end();
  int records = 0;
  // The failure may be the bank's cancel of the unanswered one on screen, whose request came after
  // the customer closed the result of the end it may repeat.
  bool cancelInDoubt = false;
  for (auto it = records_.begin(); it != records_.end() && !timeIsUp; ++it) {
    if (!mayStillEnd(*it, now)) continue;  // only a late end may come
    // A repeat follows the end it repeats sooner than a customer reads and answers the next
    // transaction: it competes only with one not answered yet, also one whose request came after
    // the customer closed that end's result (a quick customer closes it within the time the engine
    // repeats an end: the bank's cancel of the new one and the repeat cannot be told apart, so
    // the new one is not shown declined, but no longer answerable either: it reads as a lost
    // connection, and its own end, when it comes, shows on that page). A time-out before its
    // count-down's end may be a repeat, and the one in flight waits for its own (also one within
    // the engine's lag of that end: it still has time, which a repeat would take from it); one
    // once its count-down is over is its own. An answered one's time-out is the rarer end (its
    // answer reached the engine too late), and a quick customer answers within the time the engine
    // repeats the time-out of the one before: it competes.
    const bool timeOut = result == bridge::TransactionResult::timeOut;
    if (it->ended && requested &&
        (inFlight_->answered() ? !timeOut : timeOut && now >= countdownEndOf(*inFlight_))) {
      continue;
    }
    if (!canEnd(result, *it)) continue;
    if (it->ended && own && result == bridge::TransactionResult::failure && it->closedBefore &&
        inFlight_->serial > *it->closedBefore) {
      cancelInDoubt = true;
    }
    ++fitting;
    ++records;
    record = it;
  }
  if (fitting > 1 && records == 1 && comesFirst(result, *record)) {
    // Declined and replaced before its end: the engine ended it before the ones after it.
    fitting = 1;
  } else if (fitting > 1) {
    // More than one it can be: nobody is shown what may be another's end, and the one in flight
    // waits for its own end or its bound.
    qDebug() << "Transaction end dropped:" << bridge::toString(result) << "may be one of several";
    // One of a session a logout ended may have taken it: that it is still held is no longer known,
    // and a request with its text is taken for a new transaction.
    for (EndRecord& other : records_) {
      if (other.heldUntil && mayStillEnd(other, now) && canEnd(result, other)) {
        other.heldUntil.reset();
      }
    }
    if (start && fitting == 2 && records == 1)
      inFlight_->tieWithStart.emplace(record->serial, result);
    if (cancelInDoubt && !inFlight_->answered()) {
      // A transaction the bank may have cancelled does not stay answerable: the customer reads
      // that its connection was lost, its panel does not come back, and its own end, when it
      // comes, still shows on that page.
      inFlight_->mayBeCancelled = true;
      onConnectionLost();
    }
    return;
  } else if (fitting == 0) {
    takeLateEnd(result);
    return;
  } else if (own) {
    // Its end came after those of the ones it took the place of: theirs, should they still come,
    // are out of that order.
    for (EndRecord& earlier : records_) earlier.overtaken = true;
    keep(EndRecord{.serial = inFlight_->serial,
                   .answer = inFlight_->answer,
                   .ended = result,
                   .closedBefore = std::nullopt,
                   .awaited = false,
                   .replaced = false,
                   .lostShown = false,
                   .until = ownMayFollow ? lastEndOf(engineCountdownEndOf(*inFlight_), std::nullopt,
                                                     std::nullopt)
                                         : now + kEndTolerance,
                   .lateUntil = std::nullopt});
    if (inFlight_->twinAt || (inFlight_->repeated && !inFlight_->answered() &&
                              result == bridge::TransactionResult::failure)) {
      // Taken for a repeat with less time, its request may have been another transaction's, which
      // nothing in the messages tells apart: whatever end this one took (the time-out that less
      // time brings, its answer's, or one that came with that request, which may be the first
      // one's: the engine ends what it replaces as it sends the new request), the other's may
      // still come, and it is not the next one's. Nobody waits to see it. So too for a repeat
      // that gave no less time, once an unanswered failure came: the bank's cancel of this one,
      // or the end of the one the engine replaced by a request that read the same.
      keep(EndRecord{
          .serial = inFlight_->serial,
          .answer = std::nullopt,
          .ended = std::nullopt,
          .closedBefore = std::nullopt,
          .awaited = false,
          .replaced = false,
          .until = lastEndOf(engineCountdownEndOf(*inFlight_), std::nullopt, std::nullopt),
          .lateUntil = std::nullopt,
          .text = inFlight_->received->model.text});
    }
    decide(result);
    return;
  } else if (start) {
    const auto late = lateOwnerOf(result);
    if (late != records_.end()) {
      // The start's refusal, or the late end of the one payment answered in this session that can
      // have it: the start waits for its request (then it was that payment's) or its bound, and
      // nothing else is started meanwhile, whose request could not be told from this one's.
      inFlight_->tieWithStart.emplace(late->serial, result);
      return;
    }
    failStart();
    return;
  }
  if (record->ended) {
    qDebug() << "Transaction end dropped:" << bridge::toString(result) << "repeats an end";
    return;
  }
  // The late end of one given up on: shown only to a customer who waits for it, on its
  // lost-connection page if that came first and is still up.
  if (record->awaited || (record->lateUntil && *record->lateUntil > now)) {
    expect(record->serial, result, lostPageUp(record->serial), /*delayed=*/true);
  }
  takeEnd(*record, result);
}

void TmsBloc::takeLateEnd(bridge::TransactionResult result) {
  // Nothing the engine's bounds let have it: it is the own end, come late, of one answered in this
  // session, when only one of those can have it.
  const auto late = lateOwnerOf(result);
  if (late == records_.end()) {
    qDebug() << "Transaction end dropped:" << bridge::toString(result)
             << "fits no transaction, or may be one of several";
    // One answered in a session a logout ended, whose end had not come, may have taken it: that
    // the engine still holds it is no longer known.
    const platform::Clock::TimePoint now = options_.clock->now();
    for (EndRecord& other : records_) {
      if (other.heldUntil && *other.heldUntil > now && !other.ended &&
          canEnd(result, other.answer)) {
        other.heldUntil.reset();
      }
    }
    return;
  }
  // Its lost-connection page may still be on screen: the end takes its place.
  expect(late->serial, result, lostPageUp(late->serial), /*delayed=*/true);
  takeEnd(*late, result);
}

bool TmsBloc::lostPageUp(quint64 serial) const {
  // A display message over it keeps `shownSerial_`: only the page itself may give way to the end.
  return screen_ == Screen::closable && shownSerial_ == serial &&
         std::holds_alternative<TransactionConnectionLost>(state());
}

std::deque<EndRecord>::iterator TmsBloc::lateOwnerOf(bridge::TransactionResult result) {
  const platform::Clock::TimePoint now = options_.clock->now();
  auto late = records_.end();
  int count = 0;
  for (auto it = records_.begin(); it != records_.end(); ++it) {
    if (it->ended || !it->lateUntil || *it->lateUntil <= now || !canEnd(result, it->answer)) {
      continue;
    }
    ++count;
    late = it;
  }
  return count == 1 ? late : records_.end();
}

void TmsBloc::takeEnd(EndRecord& record, bridge::TransactionResult result) {
  record.ended = result;
  record.awaited = false;
  record.lateUntil.reset();
  record.heldUntil.reset();
  record.until = options_.clock->now() + kEndTolerance;
}

void TmsBloc::failStart() {
  // The engine had nothing to start, or could not start it now: the announced transaction may
  // still be there, so it stays counted; it is tried again when a banner comes or a dashboard
  // opens, never at once.
  startStalled_ = !inFlight_->bannerSince;
  refusalInDoubt_.reset();
  // An end dropped as either its refusal or another's late end, should its request still come.
  tieWithRefused_ = inFlight_->tieWithStart;
  inFlight_.reset();
  ++pendingCount_;
  ageRefusedStarts();
  // An engine busy with what it holds acts on the start once that is over, which may be a day away
  // (we may have taken a repeated or late end for the end of what it still holds, or for this
  // start's refusal): its request is this start's until then.
  platform::Clock::TimePoint from = options_.clock->now();
  if (engineMayHoldUntil_) from = std::max(from, *engineMayHoldUntil_);
  refusedStarts_.push_back(from + kRefusedStartKept);
  resume();
}

void TmsBloc::ageRefusedStarts() {
  const platform::Clock::TimePoint now = options_.clock->now();
  std::erase_if(refusedStarts_, [now](platform::Clock::TimePoint until) { return until <= now; });
  // Each holds back a payment still counted, so never more of them than that.
  while (refusedStarts_.size() > static_cast<std::size_t>(std::max(pendingCount_, 0))) {
    refusedStarts_.pop_front();
  }
}

void TmsBloc::abandon(bool replaced) {
  const InFlight& flight = *inFlight_;
  const std::optional<platform::Clock::TimePoint> answeredAt =
      flight.answered() ? std::optional(flight.answeredAt) : std::nullopt;
  const std::optional<platform::Clock::TimePoint> replacedAt =
      replaced ? std::optional(options_.clock->now()) : std::nullopt;
  // A logout ended the customer's session: nothing of it is shown any more.
  const bool session = flight.presence != Presence::gaveUp;
  keep(EndRecord{
      .serial = flight.serial,
      .answer = flight.answer,
      .ended = std::nullopt,
      .closedBefore = std::nullopt,
      .awaited = replaced && flight.answered() && session,
      .replaced = replaced,
      .lostShown = flight.answered() && flight.lostShown,
      .until = lastEndOf(engineCountdownEndOf(flight), answeredAt, replacedAt),
      .lateUntil = flight.answered() && session ? std::optional(flight.answeredAt + kLateEndBound)
                                                : std::nullopt,
      .answeredLate =
          flight.answered() && flight.answeredAt + kEndTolerance >= countdownEndOf(flight),
      .text = flight.received ? flight.received->model.text : QString(),
      .heldUntil = flight.answered() && !session ? std::optional(flight.answeredAt + kLateEndBound)
                                                 : std::nullopt});
  if (replaced && flight.answered() && session) {
    // The customer still waits to learn how it went: by its answer's bound they read at least
    // that the connection was lost, as they would had the engine not replaced it.
    const platform::Clock::TimePoint bound = flight.answeredAt + kAnswerGrace;
    scheduleBound(flight.serial,
                  std::max<platform::Clock::Duration>(bound - options_.clock->now(), {}));
  }
}

void TmsBloc::keep(EndRecord record) {
  ageRecords();
  records_.push_back(record);
  if (records_.size() > kRecordsKept) records_.pop_front();
}

void TmsBloc::ageRecords() {
  const platform::Clock::TimePoint now = options_.clock->now();
  std::erase_if(records_, [now](const EndRecord& record) {
    return !mayStillEnd(record, now) && (!record.lateUntil || *record.lateUntil <= now) &&
           (!record.heldUntil || *record.heldUntil <= now);
  });
}

platform::Clock::TimePoint TmsBloc::countdownEndOf(const InFlight& flight) const {
  const int timeout = flight.received ? flight.received->model.timeout : 0;
  return flight.since + std::chrono::seconds(timeout);
}

platform::Clock::TimePoint TmsBloc::engineCountdownEndOf(const InFlight& flight) const {
  return flight.twinEnd ? std::max(countdownEndOf(flight), *flight.twinEnd)
                        : countdownEndOf(flight);
}

void TmsBloc::onConnectionLost() {
  // Not an end: the transaction stays in flight, and a later end still tells how it went.
  if (inFlight_->presence != Presence::shown) return;
  // Only on the panel it came for: a request that takes its place meanwhile is not what lost it.
  options_.clock->runAfter(kResultDelay,
                           [this, alive = liveness_.watch(), serial = inFlight_->serial] {
                             if (alive && inFlight_ && inFlight_->serial == serial) {
                               add(EmitConnectionLost{});
                             }
                           });
}

void TmsBloc::decide(bridge::TransactionResult result, bool delayed) {
  const InFlight flight = *inFlight_;
  inFlight_.reset();
  const bool onScreen = flight.presence == Presence::shown || flight.presence == Presence::lost;
  if (!onScreen && !(flight.presence == Presence::replaced && flight.answered())) {
    // Neither on screen nor answered: nobody waits to learn how it ended.
    resume();
    return;
  }
  expect(flight.serial, result, onScreen, delayed);
}

void TmsBloc::expect(quint64 serial, bridge::TransactionResult result, bool onScreen,
                     bool delayed) {
  const platform::Clock::TimePoint now = options_.clock->now();
  if (result != bridge::TransactionResult::connectionLost) {
    // Its end came while the lost connection its bound decided still waits to be shown: the end
    // takes that page's place, and the customer learns at once how it went.
    std::erase_if(outcomes_, [serial](const Outcome& waiting) {
      return waiting.serial == serial &&
             waiting.result == bridge::TransactionResult::connectionLost;
    });
  }
  outcomes_.push_back(Outcome{.serial = serial,
                              .result = result,
                              .dueAt = delayed ? now + kResultDelay : now,
                              .onScreen = onScreen});
  if (!delayed) {
    showOutcomeIfPossible();
    return;
  }
  options_.clock->runAfter(kResultDelay, [this, alive = liveness_.watch(), result] {
    if (!alive) return;
    switch (result) {
      case bridge::TransactionResult::success: add(EmitSuccess{}); break;
      case bridge::TransactionResult::failure: add(EmitFailure{}); break;
      case bridge::TransactionResult::timeOut: add(EmitTimeout{.engineEnd = true}); break;
      // A lost connection is shown at once, by the bound that decides it.
      case bridge::TransactionResult::connectionLost: break;
    }
  });
}

void TmsBloc::onResultDelayPassed() { showOutcomeIfPossible(); }

void TmsBloc::showOutcomeIfPossible() {
  if (outcomes_.empty()) return;
  const platform::Clock::TimePoint now = options_.clock->now();
  auto next = outcomes_.begin();
  if (now < next->dueAt) {
    // The panel on screen makes way for its own result when that is due, not only after another
    // transaction's result still on its way: it is not left answerable past its bound.
    next = std::ranges::find_if(outcomes_, [&](const Outcome& waiting) {
      return waiting.onScreen && waiting.dueAt <= now && screen_ == Screen::transaction &&
             waiting.serial == shownSerial_;
    });
    if (next == outcomes_.end()) return;
  }
  // Its transaction's panel makes way for it, and so does the panel of another transaction
  // (which comes back once this is closed); a page to be closed is closed first.
  const Outcome& outcome = *next;
  if (!outcome.onScreen && screen_ == Screen::closable) return;
  if (!outcome.onScreen && screen_ == Screen::transaction && inFlight_) {
    inFlight_->presence = Presence::replaced;
  }
  const Outcome shown = outcome;
  outcomes_.erase(next);
  // Whatever waits behind it is no longer on its panel.
  for (Outcome& waiting : outcomes_) waiting.onScreen = false;
  emitOutcome(shown.serial, shown.result);
}

void TmsBloc::emitOutcome(quint64 serial, bridge::TransactionResult result) {
  screen_ = Screen::closable;
  shownSerial_ = serial;
  resultShown_ = result != bridge::TransactionResult::connectionLost;
  switch (result) {
    case bridge::TransactionResult::success: emitState(TransactionApproved{}); break;
    case bridge::TransactionResult::failure: emitState(TransactionFailed{}); break;
    case bridge::TransactionResult::timeOut: emitState(TransactionTimeout{}); break;
    case bridge::TransactionResult::connectionLost: emitState(TransactionConnectionLost{}); break;
  }
}

void TmsBloc::onBoundPassed(quint64 serial) {
  if (!inFlight_ || inFlight_->serial != serial) {
    // An answered transaction the engine replaced whose end has not come by its answer's bound.
    const platform::Clock::TimePoint now = options_.clock->now();
    for (EndRecord& record : records_) {
      if (record.serial != serial || !record.awaited || record.ended) continue;
      // A bound set while it was still unanswered (its count-down's) may pass first: its end is
      // still due until its answer's bound, which was set when it was replaced.
      if (record.lateUntil && now < *record.lateUntil - kLateEndBound + kAnswerGrace) continue;
      record.awaited = false;
      // The customer has already read, since the answer, that its connection was lost: the page
      // is not shown twice (its end, should it still come, takes that page's place).
      if (record.lostShown) continue;
      expect(serial, bridge::TransactionResult::connectionLost, /*onScreen=*/false,
             /*delayed=*/false);
    }
    return;
  }
  if (!inFlight_->requested) {
    // No request with a text followed the start: it failed.
    const auto tie = inFlight_->tieWithStart;
    failStart();
    // The end it waited with was taken as its refusal; should its request still come, it was the
    // late end of the one answered payment that could have had it.
    if (tie && lateOwnerOf(tie->second) != records_.end()) refusalInDoubt_ = tie->second;
    return;
  }
  const platform::Clock::TimePoint now = options_.clock->now();
  const platform::Clock::TimePoint bound = boundOf(*inFlight_);
  if (now < bound) {
    scheduleBound(serial, bound - now);  // an answer moved it on
    return;
  }
  // The engine's end never came: the transaction is over for us, and its end, should it still
  // come, is not the next one's. Unanswered, its time is up; answered, the bank's word on it is
  // unknown, so it is shown as a lost connection, never as timed out.
  abandon();
  if (inFlight_->answered() && inFlight_->lostShown && inFlight_->presence != Presence::shown) {
    // The customer has already read that its connection was lost and its panel is not back: the
    // page is not shown twice. One still on screen stays there, to be closed.
    inFlight_.reset();
    resume();
    return;
  }
  decide(inFlight_->answered() ? bridge::TransactionResult::connectionLost
                               : bridge::TransactionResult::timeOut,
         /*delayed=*/false);
}

void TmsBloc::onEngineRestarted() {
  // The restarted engine ends nothing it held before, and asks for a login first: nothing of a
  // payment stays on screen, and the next start waits for a dashboard or a banner.
  if (inFlight_ && !inFlight_->requested) {
    // Its request never came; the engine still holds what was announced, so it is counted again.
    ++pendingCount_;
  }
  inFlight_.reset();
  records_.clear();
  outcomes_.clear();
  refusalInDoubt_.reset();
  tieWithRefused_.reset();
  refusedStarts_.clear();
  engineMayHoldUntil_.reset();
  startStalled_ = true;
  resultShown_ = false;
  if (screen_ != Screen::nothing) {
    screen_ = Screen::nothing;
    emitState(TmsInitial{});
  }
}

void TmsBloc::onPanelTimedOut() {
  // The panel's count-down ran out before the engine's end came. The transaction stays in flight
  // until that end or its bound, and its end is no longer shown.
  // Once answered, the engine's end (or the bound after the answer) decides instead.
  if (!inFlight_ || !inFlight_->requested || inFlight_->presence != Presence::shown ||
      inFlight_->answered()) {
    return;
  }
  inFlight_->presence = Presence::gaveUp;
  screen_ = Screen::closable;
  resultShown_ = false;
  emitState(TransactionTimeout{});
}

void TmsBloc::onCompleted() {
  // The customer closed a result, a lost connection or a display message.
  if (screen_ == Screen::closable && resultShown_) {
    for (EndRecord& record : records_) {
      if (record.serial == shownSerial_ && record.ended) record.closedBefore = nextSerial_;
    }
  }
  resultShown_ = false;
  if (screen_ == Screen::closable) screen_ = Screen::nothing;
  if (inFlight_ && inFlight_->presence == Presence::lost) inFlight_->presence = Presence::replaced;
  resume();
}

void TmsBloc::onDisplayMessage(const ShowDisplayMessage& show) {
  if (inFlight_ &&
      (inFlight_->presence == Presence::shown || inFlight_->presence == Presence::lost)) {
    inFlight_->presence = Presence::replaced;
  }
  for (Outcome& outcome : outcomes_) outcome.onScreen = false;
  screen_ = Screen::closable;
  resultShown_ = false;
  emitState(DisplayMessageReceived{show.model});
}

void TmsBloc::resume() {
  if (screen_ != Screen::nothing) return;
  showOutcomeIfPossible();
  // A result still within its delay comes by itself; the screen stays free for it.
  if (screen_ != Screen::nothing || !outcomes_.empty()) return;
  if (inFlight_) {
    // A panel that was replaced comes back with the time it has left; an answered one waits for
    // its end, which is then shown.
    if (inFlight_->requested && dashboardHolds_ && !inFlight_->answered() &&
        !inFlight_->mayBeCancelled && inFlight_->presence == Presence::replaced &&
        secondsLeft(*inFlight_) > 0) {
      showPanel();
    }
    return;
  }
  checkAndStart();
}

void TmsBloc::scheduleBound(quint64 serial, platform::Clock::Duration after) {
  options_.clock->runAfter(after, [this, alive = liveness_.watch(), serial] {
    if (alive) add(BoundPassed{serial});
  });
}

platform::Clock::TimePoint TmsBloc::boundOf(const InFlight& flight) const {
  if (flight.answered()) return flight.answeredAt + kAnswerGrace;
  const int timeout = flight.received ? std::max(flight.received->model.timeout, 0) : 0;
  return flight.since + std::chrono::seconds(timeout) + kEndGrace;
}

int TmsBloc::secondsLeft(const InFlight& flight) const {
  const auto left = countdownEndOf(flight) - options_.clock->now();
  const std::int64_t seconds = std::chrono::floor<std::chrono::seconds>(left).count();
  return static_cast<int>(std::clamp<std::int64_t>(seconds, -1, kLongestSeconds));
}

void TmsBloc::updateIdleHold() {
  bool held = false;
  if (inFlight_ && inFlight_->requested) {
    const Presence presence = inFlight_->presence;
    held = (presence == Presence::shown && !inFlight_->answered()) ||
           (inFlight_->answered() && presence != Presence::gaveUp);
  }
  if (held == idleHeld_) return;
  idleHeld_ = held;
  if (held) {
    if (options_.pauseIdleTimeOut) options_.pauseIdleTimeOut();
  } else if (dashboardHolds_ && options_.resumeIdleTimeOut) {
    // Only a logged-in screen (one whose dashboard holds confirmation) runs the idle time-out.
    options_.resumeIdleTimeOut();
  }
}

QCoro::Task<void> TmsBloc::handle(TmsEvent event) {
  std::visit(platform::Overloaded{
                 [this](const SetOpenForTransactionEvent& open) {
                   dashboardHolds_ = open.open;
                   if (open.open) {
                     // A dashboard that opens is what the customer sees: whatever of ours waited to
                     // be closed went with the routes before it, unless it is still on screen
                     // (a display message over the login screen).
                     if (screen_ == Screen::closable &&
                         !(options_.panelOnScreen && options_.panelOnScreen())) {
                       screen_ = Screen::nothing;
                       resultShown_ = false;
                     }
                     startStalled_ = false;
                     resume();
                     return;
                   }
                   // The customer's session is over: nothing more of its transactions is
                   // shown, not even on the next dashboard, which may be another customer's. The
                   // one in flight stays so until its end or bound, for the engine still holds it.
                   if (inFlight_) {
                     inFlight_->presence = Presence::gaveUp;
                     inFlight_->sessionEnded = true;
                   }
                   outcomes_.clear();
                   // Those given up on still keep their ends from the next session's
                   // transactions, but show them no more.
                   for (EndRecord& record : records_) {
                     record.awaited = false;
                     record.lateUntil.reset();
                   }
                   if (screen_ == Screen::transaction) screen_ = Screen::nothing;
                 },
                 [this](const ShowTransaction& show) { showTransaction(show); },
                 [this](const AcceptTransaction&) { answer(bridge::RequestType::ok); },
                 [this](const DeclineTransaction&) { answer(bridge::RequestType::cancel); },
                 [this](const EmitSuccess&) { onResultDelayPassed(); },
                 [this](const EmitFailure&) { onResultDelayPassed(); },
                 [this](const EmitTimeout& timeout) {
                   if (timeout.engineEnd) {
                     onResultDelayPassed();
                   } else {
                     onPanelTimedOut();
                   }
                 },
                 [this](const EmitConnectionLost&) {
                   // Its panel may have gone meanwhile (a display message, an end, a restart).
                   if (!inFlight_ || inFlight_->presence != Presence::shown) return;
                   inFlight_->presence = Presence::lost;
                   inFlight_->lostShown = true;
                   screen_ = Screen::closable;
                   resultShown_ = false;
                   emitState(TransactionConnectionLost{});
                 },
                 [this](const TransactionCompleted&) { onCompleted(); },
                 [this](const ShowDisplayMessage& show) { onDisplayMessage(show); },
                 [this](const TransactionEnded& ended) { onTransactionEnd(ended.result); },
                 [this](const EngineRestarted&) { onEngineRestarted(); },
                 [this](const BoundPassed& passed) { onBoundPassed(passed.serial); },
             },
             event);
  updateIdleHold();
  co_return;
}

}  // namespace rododez::transactions
