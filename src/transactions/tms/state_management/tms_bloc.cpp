#include "transactions/tms/state_management/tms_bloc.h"

#include <QDebug>

#include <algorithm>
#include <cstdint>

#include "platform/overloaded.h"

namespace rododez::transactions {

using Taker = EndDecision::Taker;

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
  // What it waited for is no longer shown.
  if (inFlight_) cancelWaits(*inFlight_);
  forgetLostPages();
  clearOutcomes();
  Bloc::close();
}

bool TmsBloc::isOpen() const {
  return dashboardHolds_ && screen_ == Screen::nothing && !inFlight_ && outcomes_.empty();
}

bool TmsBloc::isInProgress() const {
  if (!inFlight_ || !inFlight_->requested) return false;
  const Presence presence = inFlight_->presence;
  return presence == Presence::shown || presence == Presence::lost ||
         presence == Presence::covered || waitsForEnd(*inFlight_);
}

bool TmsBloc::waitsForEnd(const InFlight& flight) {
  // Answered, or read as lost since the bank may have cancelled it: its panel does not come back,
  // and the customer learns how it went from its own end. One never put up was never read.
  return flight.presence == Presence::replaced &&
         (flight.answered() || (flight.mayBeCancelled && flight.lostShown));
}

platform::Clock::TimePoint TmsBloc::now() const { return options_.clock->now(); }

// ---- Starts and requests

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
  // The bank may cancel the next payment right after its request: that failure could not be told
  // from the engine's repeat of the last end, so the start waits until no repeat can come.
  if (const auto repeatsUntil = candidates_.repeatsUntil(now())) {
    awaitRepeats(*repeatsUntil);
    return;
  }
  --pendingCount_;
  beginFlight();
  scheduleBound(kStartBound);
  repo_.startTransaction(bridge::TmsBannerType::transaction());
}

void TmsBloc::awaitRepeats(platform::Clock::TimePoint until) {
  // A repeat may still come at `until` itself: the start goes just after it.
  const platform::Clock::TimePoint due = until + std::chrono::milliseconds(1);
  if (startWait_ && startWaitDue_ == due) return;
  if (startWait_) options_.clock->cancel(*startWait_);
  startWaitDue_ = due;
  startWait_ = options_.clock->runAfter(due - now(), [this, alive = liveness_.watch()] {
    if (alive) add(RepeatsOver{});
  });
}

void TmsBloc::beginFlight() {
  if (inFlight_) cancelWaits(*inFlight_);
  inFlight_.emplace();
  inFlight_->serial = ++nextSerial_;
  inFlight_->since = now();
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
  if (takeRepeat(model, askedSeconds)) return;
  const bool parsedOk = parser_.fetchAndParseJson(model.text);
  TransactionPanelModel panel =
      TransactionPanelModel::build(parser_, parsedOk, model.text, options_.textLimits);
  transactionText_ = model.text;
  // The engine holds one transaction of ours: this is the one started, or one that takes the place
  // of one the engine no longer holds (whose end may still come late). The engine acts on a start
  // only once the transaction it holds is over: one whose count-down ended unanswered (by the
  // engine's clock, up to `kEndTolerance` behind ours) is over even while its end is on its way.
  const bool overByItsTime = inFlight_ && inFlight_->requested && !inFlight_->answered() &&
                             countdownEndOf(*inFlight_) <= now() + kEndTolerance;
  // Another's result held back by the panel waiting on screen for its answer stays held back by
  // the panel that takes its place: shown there, it would read as the new payment's.
  const bool heldBack = panelWaits() && std::ranges::none_of(outcomes_, &Outcome::onScreen);
  if (inFlight_ && inFlight_->requested) abandon(/*replaced=*/true);
  candidates_.requestWithText(model.text, now());
  takeStartsRequest(overByItsTime);
  startStalled_ = false;
  beginFlight();
  inFlight_->requested = true;
  inFlight_->received = TransactionReceived{model, parsedOk, model.timeout, std::move(panel)};
  inFlight_->engineEnd = inFlight_->since + std::chrono::seconds(askedSeconds);
  inFlight_->askedEnd = inFlight_->engineEnd;
  candidates_.engineMayHold(inFlight_->engineEnd);
  scheduleBound(dueOf(*inFlight_) - inFlight_->since);
  if (dashboardHolds_ && screen_ != Screen::closable && (outcomes_.empty() || heldBack)) {
    showPanel();
  } else if (screen_ == Screen::transaction) {
    // The panel on screen is no longer the one in flight: a result that waited for it comes now.
    showOutcomeIfPossible();
  }
}

bool TmsBloc::takeRepeat(const bridge::TransactionModel& model, std::int64_t askedSeconds) {
  // Its own request again, while its panel waits for the answer (on screen or behind a page), is
  // the engine repeating itself: a repeat carries the time left by the engine's clock (up to
  // `kEndTolerance` behind ours), so one that gives more is the bank asking anew, and one that
  // gives less is the engine's count-down ending sooner, which the panel then counts. Once
  // answered, the same text is a new payment: a login confirmation reads the same every time.
  if (!inFlight_ || !inFlight_->received || inFlight_->answered() ||
      inFlight_->received->model.text != model.text) {
    return false;
  }
  InFlight& flight = *inFlight_;
  const platform::Clock::Duration left = countdownEndOf(flight) - now();
  // Judged by the engine's own count, which goes on past the day ours is held to.
  const platform::Clock::Duration leftAsked = flight.engineEnd - now();
  const std::chrono::seconds asked{askedSeconds};
  constexpr platform::Clock::Duration zero = platform::Clock::Duration::zero();
  // Once its count-down (held to a day) is over, more time than the engine's lag explains is the
  // bank asking anew, shown to the customer whose time with that panel is up.
  const bool anew =
      left <= zero && asked > left + kEndTolerance && flight.presence != Presence::gaveUp;
  // One a logout gave up is the ended session's while nobody is logged in and its count-down
  // runs, whatever time the request gives: even asked anew, that payment is not the next
  // session's to see.
  const bool ofEndedSession = flight.sessionEnded && !dashboardHolds_ && left > zero;
  if (anew || leftAsked + kEndTolerance <= zero ||
      (asked > leftAsked + kEndTolerance && !ofEndedSession)) {
    return false;
  }
  flight.repeated = true;
  flight.askedEnd = now() + asked;
  if (asked + kEndTolerance < left) {
    // It may as well be a new payment the engine put in its place with the same text: the end of
    // the one it held comes then, and this one's own after it. Also for one a logout or its
    // count-down gave up: the engine's count ends sooner all the same.
    flight.twin = true;
    flight.twinEnd = now() + std::chrono::seconds(model.timeout);
    countRepeatedTime(model.timeout);
    flight.engineEnd = *flight.twinEnd;  // not our whole seconds: the engine counts from now
  } else if (flight.presence != Presence::gaveUp && left > zero && asked > left + kEndTolerance &&
             leftAsked > left + kEndTolerance) {
    // Its count-down, held to a day, ends before the engine's: the panel still counting counts
    // the time the repeat gives (a day at most from now), not showing a time-out while the
    // payment still waits; the engine's own count goes on past that day.
    const auto elapsed = std::chrono::floor<std::chrono::seconds>(now() - flight.since);
    countRepeatedTime(model.timeout);
    flight.engineEnd = flight.since + elapsed + asked;
  } else {
    // The time it gives by the engine's clock, in whole seconds rounded down, is where the
    // engine's count ends: the next repeat is judged from there, also when this one gives a
    // little more than was left.
    flight.engineEnd = std::max(flight.engineEnd, now() + asked + std::chrono::seconds(1));
    scheduleBound(std::max(dueOf(flight) - now(), zero));
  }
  // The engine acts on a start only once its own count is over, past the day ours is held to.
  candidates_.engineMayHold(flight.engineEnd);
  return true;
}

void TmsBloc::countRepeatedTime(int secondsAsked) {
  InFlight& flight = *inFlight_;
  // Whole seconds from its start, rounded down: it ends no later than the engine's; held to a day
  // from this request, as every count is.
  const auto elapsed = std::chrono::floor<std::chrono::seconds>(now() - flight.since);
  const int timeout = static_cast<int>(std::clamp<std::int64_t>(elapsed.count() + secondsAsked, 0,
                                                                elapsed.count() + kLongestSeconds));
  flight.received->model.timeout = timeout;
  flight.engineEnd = flight.since + std::chrono::seconds(timeout);
  candidates_.engineMayHold(flight.engineEnd);
  flight.received->timeout = std::min(flight.received->timeout, timeout);
  scheduleBound(std::max(dueOf(flight) - now(), platform::Clock::Duration::zero()));
  if (flight.presence == Presence::shown && screen_ == Screen::transaction) showPanel();
}

void TmsBloc::takeStartsRequest(bool overByItsTime) {
  // The start's request came: an end dropped as either its refusal or a payment's was that
  // payment's.
  if (inFlight_ && !inFlight_->requested) {
    if (const auto tie = candidates_.startAnswered()) takeTiedEnd(tie->serial, *tie->end);
  }
  candidates_.ageStarts(now(), pendingCount_);
  if ((inFlight_ && !overByItsTime) || !candidates_.startsGivenUp()) return;
  // The request of a start given up on (by its bound, or an end taken as its refusal): its payment
  // is counted no more. A later start may have been answered first, so the oldest goes first.
  --pendingCount_;
  if (const auto tie = candidates_.refusedStartAnswered()) takeTiedEnd(tie->serial, *tie->end);
}

void TmsBloc::failStart() {
  // The engine had nothing to start, or could not start it now: the announced transaction may
  // still be there, so it stays counted; it is tried again when a banner comes or a dashboard
  // opens, never at once. Unless an end came meanwhile that a payment given up on could have had:
  // the engine refuses a start while it holds one, and that end may have been its last.
  startStalled_ = !inFlight_->bannerSince && !candidates_.startTied();
  endFlight();
  ++pendingCount_;
  candidates_.startGivenUp(now(), pendingCount_);
  resume();
}

// ---- Answers, ends and bounds

void TmsBloc::answer(bridge::RequestType type) {
  // Only the transaction whose panel is on screen can be answered, and only once: the engine holds
  // no other, and a second answer would contradict the first.
  if (!inFlight_ || !inFlight_->requested || inFlight_->presence != Presence::shown ||
      inFlight_->answered() || inFlight_->mayBeCancelled) {
    return;
  }
  inFlight_->answer = type;
  inFlight_->answeredAt = now();
  // A lost-connection page read before the answer says nothing of how the answer went: by its
  // bound the customer reads one again.
  inFlight_->lostShown = false;
  // The engine holds an answered one until the bank's word, which comes within minutes, not by
  // its count.
  candidates_.engineMayHold(std::nullopt);
  scheduleBound(kAnswerGrace);
  emitState(TransactionResponseLoading{});
  repo_.triggerDisplayConfirmation(bridge::DisplayConfirmationRequestModel{
      bridge::confirmationTypeOf(type), inFlight_->received->model.text});
  // Another's result that waited for the answer takes the answered panel's place.
  showOutcomeIfPossible();
}

std::optional<Candidate> TmsBloc::flightCandidate() const {
  if (!inFlight_) return std::nullopt;
  if (!inFlight_->requested) {
    return Candidate{.kind = CandidateKind::start, .serial = inFlight_->serial};
  }
  return Candidate{
      .kind = inFlight_->answered() ? CandidateKind::answered : CandidateKind::unanswered,
      .serial = inFlight_->serial,
      .answer = inFlight_->answer,
      .countdownEnd = countdownEndOf(*inFlight_)};
}

void TmsBloc::onTransactionEnd(bridge::TransactionResult result) {
  if (result == bridge::TransactionResult::connectionLost) {
    // Not an end, of a start neither: the transaction stays in flight, and a later end still tells
    // how it went.
    if (inFlight_ && inFlight_->requested) onConnectionLost();
    return;
  }
  candidates_.age(now());
  const std::optional<Candidate> flight = flightCandidate();
  const EndDecision decision = candidates_.whoTakes(flight, result, now());
  switch (decision.taker) {
    case Taker::inFlight: takeOwnEnd(result, decision.othersCould); return;
    case Taker::start: failStart(); return;
    case Taker::startWaits:
      // Nothing else is started meanwhile: its request could not be told from this start's.
      candidates_.tieToStart(decision.serial, result);
      return;
    case Taker::payment: takeEnd(decision.serial, result, decision.over); return;
    case Taker::repeat:
      qDebug() << "Transaction end dropped:" << bridge::toString(result) << "repeats an end";
      return;
    case Taker::several:
      qDebug() << "Transaction end dropped:" << bridge::toString(result) << "may be one of several";
      candidates_.dropped(decision, result, now());
      if (decision.startTie) candidates_.tieToStart(decision.serial, result);
      if (decision.mayBeCancel) {
        // One the bank may have cancelled does not stay answerable: the customer reads that its
        // connection was lost, its panel does not come back, and its own end still shows there.
        inFlight_->mayBeCancelled = true;
        onConnectionLost();
      }
      return;
    case Taker::nobody:
      qDebug() << "Transaction end dropped:" << bridge::toString(result) << "fits no transaction";
      candidates_.dropped(decision, result, now());
      return;
  }
}

void TmsBloc::takeOwnEnd(bridge::TransactionResult result, bool othersCould) {
  const InFlight& flight = *inFlight_;
  // Its end came after those of the ones it took the place of: theirs are out of that order.
  candidates_.overtaken();
  if (flight.answered()) {
    candidates_.ownTaken(flight.serial, result, now(), flight.answeredAt + kAnswerGrace);
  }
  // Its repeat may follow; and where a time-out another could have had was taken as its own once
  // its time was up, its own may still come too.
  candidates_.add(
      {.kind = CandidateKind::repeat,
       .serial = flight.serial,
       .end = result,
       .until = othersCould ? countdownEndOf(flight) + kAnswerGrace : now() + kEndTolerance,
       .takenAt = now()},
      now());
  if (flight.twin ||
      (flight.repeated && !flight.answered() && result == bridge::TransactionResult::failure)) {
    // Its request, taken for a repeat, may have been another payment's the engine put in place of
    // the one it held, which nothing in the messages tells apart: that one's end may still come.
    // So too after a repeat that gave as much time, once an unanswered failure came (the bank's
    // cancel of it, or the end of the one replaced).
    candidates_.add({.kind = CandidateKind::givenUp,
                     .serial = flight.serial,
                     .until = engineCountdownEndOf(flight) + kAnswerGrace,
                     .text = flight.received->model.text},
                    now());
  }
  decide(result);
}

void TmsBloc::takeEnd(quint64 serial, bridge::TransactionResult result,
                      std::optional<quint64> over) {
  // Shown only to a customer who waits for it, on its lost-connection page if that came first and
  // is still up.
  if (candidates_.shown(serial, now())) expect(serial, result, lostPageUp(serial), true);
  candidates_.take(serial, result, now(), over);
  if (const auto due = lostPagesDue_.find(serial); due != lostPagesDue_.end()) {
    options_.clock->cancel(due->second.wait);
    lostPagesDue_.erase(due);
  }
}

void TmsBloc::takeTiedEnd(quint64 serial, bridge::TransactionResult result) {
  candidates_.age(now());
  if (candidates_.canTake(serial)) takeEnd(serial, result);
}

bool TmsBloc::lostPageUp(quint64 serial) const {
  // A display message over it keeps `shownSerial_`: only the page itself may give way to the end.
  return screen_ == Screen::closable && shownSerial_ == serial &&
         std::holds_alternative<TransactionConnectionLost>(state());
}

void TmsBloc::abandon(bool replaced) {
  for (Candidate& row : rowsGivenUp(*inFlight_, replaced)) candidates_.add(std::move(row), now());
  if (replaced && inFlight_->answered() && inFlight_->presence != Presence::gaveUp) {
    awaitLostPage();
  }
}

std::vector<Candidate> TmsBloc::rowsGivenUp(const InFlight& flight, bool replaced) const {
  const quint64 serial = flight.serial;
  if (!flight.answered()) {
    // The engine ends it by its own count, or ended it as it put another in its place.
    if (replaced) {
      return {{.kind = CandidateKind::replaced, .serial = serial, .until = now() + kAnswerGrace}};
    }
    return {{.kind = CandidateKind::givenUp,
             .serial = serial,
             .until = engineCountdownEndOf(flight) + kAnswerGrace,
             .text = flight.received->model.text}};
  }
  std::vector<Candidate> rows;
  if (replaced) {
    // Declined before its time was up: the engine ended it first, its failure due by the answer's
    // bound. Past that bound, that failure would be late: the one in its place comes first.
    const bool first = flight.answer == bridge::RequestType::cancel &&
                       flight.answeredAt + kEndTolerance < countdownEndOf(flight);
    rows.push_back(
        {.kind = first ? CandidateKind::replacedDeclined : CandidateKind::replacedAnswered,
         .serial = serial,
         .answer = flight.answer,
         .until = first ? flight.answeredAt + kAnswerGrace : now() + kAnswerGrace});
  }
  // Given up on by its bound, the engine may still hold it, and asks anew with its text. Once a
  // logout ended its session, nothing of it is shown any more.
  const bool session = flight.presence != Presence::gaveUp;
  if (session || !replaced) {
    rows.push_back({.kind = session ? CandidateKind::late : CandidateKind::held,
                    .serial = serial,
                    .answer = flight.answer,
                    .until = flight.answeredAt + kLateEndBound,
                    .text = replaced ? QString() : flight.received->model.text});
  }
  return rows;
}

void TmsBloc::awaitLostPage() {
  // The customer still waits to learn how it went: by its answer's bound they read at least that
  // the connection was lost, as they would had the engine not replaced it. The wait for that bound
  // is the one in flight's.
  const quint64 serial = inFlight_->serial;
  const platform::Clock::TimePoint bound = inFlight_->answeredAt + kAnswerGrace;
  LostPageDue due{.shown = inFlight_->lostShown};
  if (inFlight_->boundWait && inFlight_->boundDue == bound) {
    due.wait = *inFlight_->boundWait;
    inFlight_->boundWait.reset();
  } else {
    due.wait = options_.clock->runAfter(std::max<platform::Clock::Duration>(bound - now(), {}),
                                        [this, alive = liveness_.watch(), serial] {
                                          if (alive) add(BoundPassed{serial});
                                        });
  }
  lostPagesDue_[serial] = due;
}

platform::Clock::TimePoint TmsBloc::countdownEndOf(const InFlight& flight) const {
  const int timeout = flight.received ? flight.received->model.timeout : 0;
  return flight.since + std::chrono::seconds(timeout);
}

platform::Clock::TimePoint TmsBloc::engineCountdownEndOf(const InFlight& flight) const {
  // Not held to the day its panel counts: the engine times it out at the end of the time it gave.
  const platform::Clock::TimePoint end = std::max(countdownEndOf(flight), flight.engineEnd);
  return flight.twinEnd ? std::max(end, *flight.twinEnd) : end;
}

void TmsBloc::onConnectionLost() {
  // Not an end: the transaction stays in flight, and a later end still tells how it went.
  if (inFlight_->presence != Presence::shown) return;
  // Only on the panel it came for: a request that takes its place meanwhile is not what lost it.
  inFlight_->lostWaits.push_back(
      options_.clock->runAfter(kResultDelay, [this, alive = liveness_.watch()] {
        if (alive) add(EmitConnectionLost{});
      }));
}

void TmsBloc::onConnectionLostShown() {
  // Its panel may have gone meanwhile (a display message, an end, a restart).
  if (!inFlight_ || inFlight_->presence != Presence::shown) return;
  showLostPage();
}

void TmsBloc::showLostPage() {
  inFlight_->presence = Presence::lost;
  inFlight_->lostShown = true;
  shownSerial_ = inFlight_->serial;
  screen_ = Screen::closable;
  resultShown_ = false;
  emitState(TransactionConnectionLost{});
}

void TmsBloc::onBoundPassed(quint64 serial) {
  if (!inFlight_ || inFlight_->serial != serial) {
    lostPageBoundPassed(serial);
    return;
  }
  if (!inFlight_->requested) {
    // No request with a text followed the start: it failed.
    failStart();
    return;
  }
  const platform::Clock::TimePoint bound = boundOf(*inFlight_);
  if (now() < bound) {
    // The engine times an unanswered one out within `kEndTolerance` of its count-down's end, or
    // of the time its latest request gave: an answer later than that reaches an engine that let it
    // go. Its panel, if still answerable
    // (the sheet keeps its buttons past 0), shows the time-out then.
    if (!inFlight_->answered() && now() >= timeOutPromisedBy(*inFlight_)) {
      onPanelTimedOut();
    }
    // Woken where its time-out was promised: it waits on for its bound.
    scheduleBound(dueOf(*inFlight_) - now());
    return;
  }
  // The engine's end never came: the transaction is over for us, and its end, should it still
  // come, is not the next one's. Unanswered, its time is up; answered, the bank's word on it is
  // unknown, so it is shown as a lost connection, never as timed out.
  abandon();
  if ((inFlight_->answered() || waitsForEnd(*inFlight_)) && inFlight_->lostShown &&
      inFlight_->presence != Presence::shown) {
    // The customer has already read that its connection was lost and its panel is not back: the
    // page is not shown twice, nor a time-out that may not be its end. One still on screen stays
    // there, to be closed.
    endFlight();
    resume();
    return;
  }
  decide(inFlight_->answered() ? bridge::TransactionResult::connectionLost
                               : bridge::TransactionResult::timeOut,
         /*delayed=*/false);
}

void TmsBloc::lostPageBoundPassed(quint64 serial) {
  // An answered transaction the engine replaced whose end has not come by its answer's bound.
  const auto due = lostPagesDue_.find(serial);
  if (due == lostPagesDue_.end()) return;
  const bool shown = due->second.shown;
  lostPagesDue_.erase(due);
  // The customer has already read, since the answer, that its connection was lost: the page is
  // not shown twice (its end, should it still come, takes that page's place).
  if (!shown) {
    expect(serial, bridge::TransactionResult::connectionLost, /*onScreen=*/false,
           /*delayed=*/false);
  }
}

void TmsBloc::onEngineRestarted() {
  // The restarted engine ends nothing it held before, and asks for a login first: nothing of a
  // payment stays on screen, and the next start waits for a dashboard or a banner.
  if (inFlight_ && !inFlight_->requested) {
    // Its request never came; the engine still holds what was announced, so it is counted again.
    ++pendingCount_;
  }
  if (inFlight_) endFlight();
  if (startWait_) options_.clock->cancel(*startWait_);
  startWait_.reset();
  candidates_.clear();
  forgetLostPages();
  clearOutcomes();
  startStalled_ = true;
  resultShown_ = false;
  if (screen_ != Screen::nothing) {
    screen_ = Screen::nothing;
    emitState(TmsInitial{});
  }
}

// ---- What is shown

void TmsBloc::decide(bridge::TransactionResult result, bool delayed) {
  const InFlight flight = *inFlight_;
  endFlight();
  const bool onScreen = flight.presence == Presence::shown || flight.presence == Presence::lost;
  const bool covered = flight.presence == Presence::covered;
  if (!onScreen && !covered && !waitsForEnd(flight)) {
    // Neither seen nor waited for: nobody waits to learn how it ended.
    resume();
    return;
  }
  expect(flight.serial, result, onScreen, delayed);
}

void TmsBloc::expect(quint64 serial, bridge::TransactionResult result, bool onScreen,
                     bool delayed) {
  if (result != bridge::TransactionResult::connectionLost) {
    // Its end came while the lost connection its bound decided still waits to be shown: the end
    // takes that page's place, and the customer learns at once how it went.
    std::erase_if(outcomes_, [serial](const Outcome& waiting) {
      // Not delayed: it has no wait to cancel.
      return waiting.serial == serial &&
             waiting.result == bridge::TransactionResult::connectionLost;
    });
  }
  outcomes_.push_back(Outcome{.serial = serial,
                              .result = result,
                              .dueAt = delayed ? now() + kResultDelay : now(),
                              .onScreen = onScreen});
  if (!delayed) {
    showOutcomeIfPossible();
    return;
  }
  outcomes_.back().wait =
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

void TmsBloc::showOutcomeIfPossible() {
  if (outcomes_.empty()) return;
  auto next = outcomes_.begin();
  if (now() < next->dueAt || (!next->onScreen && panelWaits())) {
    // The panel on screen makes way for its own result when that is due, not only after another
    // transaction's result still on its way: it is not left answerable past its bound. Another's
    // result waits while the panel waits for its answer (or its own result): unnamed, it would read
    // as that panel's.
    next = std::ranges::find_if(outcomes_, [&](const Outcome& waiting) {
      return waiting.onScreen && waiting.dueAt <= now() && screen_ == Screen::transaction &&
             waiting.serial == shownSerial_;
    });
    if (next == outcomes_.end()) return;
  }
  // Its transaction's panel makes way for it, and so does the panel of another transaction
  // (which comes back once this is closed); a page to be closed is closed first.
  const Outcome& outcome = *next;
  if (!outcome.onScreen && screen_ == Screen::closable) return;
  if (!outcome.onScreen && screen_ == Screen::transaction && inFlight_ &&
      inFlight_->presence == Presence::shown) {
    inFlight_->presence = Presence::covered;
  }
  const Outcome shown = outcome;
  if (shown.wait) options_.clock->cancel(*shown.wait);
  outcomes_.erase(next);
  // Whatever waits behind it is no longer on its panel.
  for (Outcome& waiting : outcomes_) waiting.onScreen = false;
  emitOutcome(shown.serial, shown.result);
}

bool TmsBloc::panelWaits() const {
  if (screen_ != Screen::transaction) return false;
  if (inFlight_ && inFlight_->serial == shownSerial_ && inFlight_->presence == Presence::shown &&
      !inFlight_->answered()) {
    return true;
  }
  return std::ranges::any_of(outcomes_, [&](const Outcome& waiting) {
    return waiting.onScreen && waiting.serial == shownSerial_;
  });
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

void TmsBloc::onPanelTimedOut() {
  // The panel's count-down ran out before the engine's end came. The transaction stays in flight
  // until that end or its bound, and its end is no longer shown.
  // Once answered, the engine's end (or the bound after the answer) decides instead.
  if (!inFlight_ || !inFlight_->requested || inFlight_->presence != Presence::shown ||
      inFlight_->answered()) {
    return;
  }
  showTimeUp();
}

void TmsBloc::showTimeUp() {
  inFlight_->presence = Presence::gaveUp;
  screen_ = Screen::closable;
  resultShown_ = false;
  shownSerial_ = inFlight_->serial;
  emitState(TransactionTimeout{});
}

void TmsBloc::comeBack() {
  InFlight& flight = *inFlight_;
  const bool covered = flight.presence == Presence::covered;
  if (!flight.requested || !dashboardHolds_ || flight.answered() ||
      (!covered && flight.presence != Presence::replaced)) {
    return;
  }
  if (flight.mayBeCancelled) {
    // The failure that may have been the bank's cancel of it came behind the page: the customer,
    // who saw the panel go, reads the lost connection it would have shown.
    if (covered) showLostPage();
    return;
  }
  if (secondsLeft(flight) > 0) {
    showPanel();
  } else if (covered && countdownEndOf(flight) <= now()) {
    // Its count-down ran out behind the page: the customer, who saw the panel go, reads that its
    // time is up, as the panel would have told them. It stays in flight until its end or bound.
    // (With less than a second left, its end or its bound is shown when it comes.)
    showTimeUp();
  }
}

void TmsBloc::onCompleted() {
  // The customer closed a result, a lost connection or a display message.
  if (screen_ == Screen::closable && resultShown_) {
    candidates_.resultClosed(shownSerial_, nextSerial_);
  }
  resultShown_ = false;
  if (screen_ == Screen::closable) screen_ = Screen::nothing;
  if (inFlight_ && inFlight_->presence == Presence::lost) inFlight_->presence = Presence::replaced;
  resume();
}

void TmsBloc::onDisplayMessage(const ShowDisplayMessage& show) {
  if (inFlight_ && inFlight_->presence == Presence::shown) inFlight_->presence = Presence::covered;
  if (inFlight_ && inFlight_->presence == Presence::lost) inFlight_->presence = Presence::replaced;
  for (Outcome& outcome : outcomes_) outcome.onScreen = false;
  screen_ = Screen::closable;
  resultShown_ = false;
  emitState(DisplayMessageReceived{show.model});
}

void TmsBloc::onDashboard(bool open) {
  dashboardHolds_ = open;
  if (open) {
    // A dashboard that opens is what the customer sees: whatever of ours waited to be closed went
    // with the routes before it, unless it is still on screen (a display message over the login
    // screen).
    if (screen_ == Screen::closable && !(options_.panelOnScreen && options_.panelOnScreen())) {
      screen_ = Screen::nothing;
      resultShown_ = false;
    }
    startStalled_ = false;
    resume();
    return;
  }
  // The customer's session is over: nothing more of its transactions is shown, not even on the
  // next dashboard, which may be another customer's. The one in flight stays so until its end or
  // bound, for the engine still holds it, and those given up on still keep their ends from the
  // next session's transactions.
  if (inFlight_) {
    inFlight_->presence = Presence::gaveUp;
    inFlight_->sessionEnded = true;
  }
  clearOutcomes();
  candidates_.sessionEnded();
  forgetLostPages();
  if (screen_ == Screen::transaction) screen_ = Screen::nothing;
}

void TmsBloc::resume() {
  if (screen_ != Screen::nothing) return;
  showOutcomeIfPossible();
  // A result still within its delay comes by itself; the screen stays free for it.
  if (screen_ != Screen::nothing || !outcomes_.empty()) return;
  if (inFlight_) {
    // An answered one waits for its end, which is then shown.
    comeBack();
    return;
  }
  checkAndStart();
}

void TmsBloc::scheduleBound(platform::Clock::Duration after) {
  InFlight& flight = *inFlight_;
  const platform::Clock::TimePoint due = now() + after;
  if (flight.boundWait && flight.boundDue == due) return;
  if (flight.boundWait) options_.clock->cancel(*flight.boundWait);
  flight.boundDue = due;
  flight.boundWait =
      options_.clock->runAfter(after, [this, alive = liveness_.watch(), serial = flight.serial] {
        if (alive) add(BoundPassed{serial});
      });
}

void TmsBloc::endFlight() {
  cancelWaits(*inFlight_);
  inFlight_.reset();
}

void TmsBloc::cancelWaits(InFlight& flight) {
  if (flight.boundWait) options_.clock->cancel(*flight.boundWait);
  flight.boundWait.reset();
  for (const platform::Clock::WaitId wait : flight.lostWaits) options_.clock->cancel(wait);
  flight.lostWaits.clear();
}

void TmsBloc::forgetLostPages() {
  for (const auto& [serial, due] : lostPagesDue_) options_.clock->cancel(due.wait);
  lostPagesDue_.clear();
}

void TmsBloc::clearOutcomes() {
  for (const Outcome& outcome : outcomes_) {
    if (outcome.wait) options_.clock->cancel(*outcome.wait);
  }
  outcomes_.clear();
}

platform::Clock::TimePoint TmsBloc::dueOf(const InFlight& flight) const {
  const platform::Clock::TimePoint promised = timeOutPromisedBy(flight);
  if (flight.answered() || flight.presence == Presence::gaveUp || now() >= promised) {
    return boundOf(flight);
  }
  return std::min(boundOf(flight), promised);
}

platform::Clock::TimePoint TmsBloc::timeOutPromisedBy(const InFlight& flight) const {
  return std::min(countdownEndOf(flight), flight.askedEnd) + kEndTolerance;
}

platform::Clock::TimePoint TmsBloc::boundOf(const InFlight& flight) const {
  if (flight.answered()) return flight.answeredAt + kAnswerGrace;
  const int timeout = flight.received ? std::max(flight.received->model.timeout, 0) : 0;
  return flight.since + std::chrono::seconds(timeout) + kEndGrace;
}

int TmsBloc::secondsLeft(const InFlight& flight) const {
  const auto left = countdownEndOf(flight) - now();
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
                 [this](const SetOpenForTransactionEvent& open) { onDashboard(open.open); },
                 [this](const ShowTransaction& show) { showTransaction(show); },
                 [this](const AcceptTransaction&) { answer(bridge::RequestType::ok); },
                 [this](const DeclineTransaction&) { answer(bridge::RequestType::cancel); },
                 [this](const EmitSuccess&) { showOutcomeIfPossible(); },
                 [this](const EmitFailure&) { showOutcomeIfPossible(); },
                 [this](const EmitTimeout& timeout) {
                   if (timeout.engineEnd) {
                     showOutcomeIfPossible();
                   } else {
                     onPanelTimedOut();
                   }
                 },
                 [this](const EmitConnectionLost&) { onConnectionLostShown(); },
                 [this](const TransactionCompleted&) { onCompleted(); },
                 [this](const ShowDisplayMessage& show) { onDisplayMessage(show); },
                 [this](const TransactionEnded& ended) { onTransactionEnd(ended.result); },
                 [this](const EngineRestarted&) { onEngineRestarted(); },
                 [this](const BoundPassed& passed) { onBoundPassed(passed.serial); },
                 [this](const RepeatsOver&) {
                   startWait_.reset();
                   checkAndStart();
                 },
             },
             event);
  updateIdleHold();
  co_return;
}

}  // namespace rododez::transactions
