#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "bridge/domain/corvex_api.h"
#include "bridge/domain/corvex_repo.h"
#include "bridge/domain/event_listener/network_connectivity_event_listener.h"
#include "bridge/domain/event_listener/tms_event_listener.h"
#include "framework/bloc/bloc.h"
#include "platform/clock.h"
#include "platform/liveness.h"
#include "transactions/tms/data/transaction_json_parser.h"
#include "transactions/tms/data/transaction_panel_model.h"
#include "transactions/tms/state_management/end_attribution.h"
#include "transactions/tms/state_management/tms_event.h"
#include "transactions/tms/state_management/tms_state.h"

namespace rododez::transactions {

// The one state machine of pushed transactions and display messages.
//
// Display messages are started at once. Transactions are counted as they are announced and
// started one at a time. The engine holds at most one transaction of ours, and its ends carry no
// id, so the pairing is structural: a transaction is in flight from its start until the engine
// ends it, the engine restarts, or its bound passes (its own time-out plus `kEndGrace`, or
// `kAnswerGrace` after the customer's answer; for a start, `kStartBound` without a request). The
// next one is started only while nothing is in flight, a dashboard holds confirmation open and
// nothing of ours waits on screen to be closed (a result, a lost connection, a display message).
//
// An end goes to a transaction only when no other can have it (`canEnd`): the one in flight, a
// start (which takes the engine's refusal to start), or one of the records of transactions whose
// end, or a repeat of it, may still come (`EndRecord`, each kept only as long as its end can come).
// Where several can, nobody takes it and the one in flight waits for its own end or its bound; one
// the customer declined and the engine replaced takes a failure first, and an unanswered one whose
// count-down is over takes a time-out. Where none can, an answered one's own end that comes late
// (within `kLateEndBound` of its answer) is its. An end becomes a result state `kResultDelay` later
// when the transaction's panel is on screen (also its lost-connection page), or when the customer
// answered it and waits (once the page that came in between is closed). A transaction whose panel
// a display message, its lost-connection page or another transaction's result replaced stays in
// flight; when that page is closed, its panel comes back with the time it has left, unless it was
// answered (its end is then shown when it comes) or its time is up.
//
// Events are handled one at a time, in the order they were added. The state machine adds its own
// listeners to the engine API and removes them on `close()`.
class TmsBloc final : public framework::Bloc<TmsEvent, TmsState> {
 public:
  struct Options {
    // The result delay and the bounds run on this clock; absent: the system clock.
    const platform::Clock* clock = nullptr;
    // Brings the window to the front (restoring it from the tray) when a confirmation request is
    // shown; absent: nothing.
    std::function<void()> bringWindowToFront;
    // How much of a transaction's text its panel model takes on.
    PanelTextLimits textLimits;
    // The idle time-out stops while a panel waits for the customer or an answered transaction
    // waits for its end (`pauseIdleTimeOut`), and runs afresh when that wait ends while a
    // dashboard holds confirmation (`resumeIdleTimeOut`). Absent: nothing.
    std::function<void()> pauseIdleTimeOut;
    std::function<void()> resumeIdleTimeOut;
    // Whether a panel of ours is still on screen; a dashboard that opens under one (a display
    // message shown over the login screen) does not free the screen. Absent: none is.
    std::function<bool()> panelOnScreen;
  };

  // The delay between the engine's end of a transaction and the result state.
  static constexpr std::chrono::milliseconds kResultDelay{500};
  // How long a start waits for its confirmation request.
  static constexpr std::chrono::seconds kStartBound{30};
  // How long after a start was given up on its request may still come and take its count back
  // (the engine acts on a start only once the transaction it holds is over), and this long after
  // the engine may have let go of the last transaction it held, by that one's own count.
  static constexpr std::chrono::minutes kRefusedStartKept{10};
  // The engine ends the transaction it replaces as it sends the new request: the two come within
  // this of each other.
  static constexpr std::chrono::milliseconds kReplacedEndWindow{500};
  // How long after its own time-out an unanswered transaction waits for the engine's end.
  static constexpr std::chrono::seconds kEndGrace{5};
  // How long after the customer's answer the transaction waits for the engine's end.
  static constexpr std::chrono::seconds kAnswerGrace = transactions::kAnswerGrace;
  // The longest time-out a transaction counts down; the engine's field could ask for decades.
  static constexpr std::chrono::hours kLongestTimeout{24};
  static constexpr int kLongestSeconds =
      static_cast<int>(std::chrono::seconds(kLongestTimeout).count());
  // How many records of ended transactions are kept at most; each also ages by itself, so only an
  // engine that replaces its requests many times a second reaches this.
  static constexpr std::size_t kRecordsKept = 256;

  TmsBloc(bridge::MasterEventListener& api, bridge::SdkHandlerRepo& repo,
          TransactionJsonParser& parser, Options options);
  TmsBloc(bridge::MasterEventListener& api, bridge::SdkHandlerRepo& repo,
          TransactionJsonParser& parser)
      : TmsBloc(api, repo, parser, Options{}) {}
  ~TmsBloc() override;

  // Cancels the subscriptions, removes the listeners from the engine API and clears the parser's
  // data. Later events are ignored.
  void close() override;

  // Transactions announced and not yet started; never below 0.
  [[nodiscard]] int pendingCount() const { return pendingCount_; }
  // A counted transaction would be started now.
  [[nodiscard]] bool isOpen() const;
  // An end that came now would be shown.
  [[nodiscard]] bool isInProgress() const;
  // The engine holds a transaction of ours, or has been asked to start one.
  [[nodiscard]] bool inFlight() const { return inFlight_.has_value(); }
  // The idle time-out is paused for a transaction.
  [[nodiscard]] bool holdsIdleTimeOut() const { return idleHeld_; }
  [[nodiscard]] const std::optional<QString>& transactionText() const { return transactionText_; }
  // The number of the transaction (counted in the order their requests came, from 1) whose panel
  // or result was shown last; 0 before any. Lets a test tell whose result is on screen.
  [[nodiscard]] quint64 shownSerial() const { return shownSerial_; }

 protected:
  QCoro::Task<void> handle(TmsEvent event) override;

 private:
  // What became of the in-flight transaction's panel.
  enum class Presence {
    shown,     // its panel is on screen
    lost,      // its lost-connection page is on screen
    replaced,  // a display message or the closed lost-connection page took its place, or no
               // dashboard held confirmation when it came
    gaveUp,    // its panel's count-down ended it as timed out, or its dashboard went: nothing
               // more of it is shown
  };
  struct InFlight {
    quint64 serial = 0;
    bool requested = false;    // its confirmation request came; before that it is only a start
    bool bannerSince = false;  // a start: a banner came after it
    platform::Clock::TimePoint since;
    Presence presence = Presence::replaced;
    std::optional<bridge::RequestType> answer;
    platform::Clock::TimePoint answeredAt;
    std::optional<TransactionReceived> received;  // what its panel shows
    // Its lost-connection page was shown (once answered: since the answer).
    bool lostShown = false;
    // A failure came that may have been the bank's cancel of it: its panel does not come back.
    bool mayBeCancelled = false;
    // When a request with its text and less time came: it may have been another transaction's.
    std::optional<platform::Clock::TimePoint> twinAt;
    // Where the time that request gave ends; its count-down, in whole seconds from its start,
    // ends before.
    std::optional<platform::Clock::TimePoint> twinEnd;
    // A request with its text came while it waited for its answer, taken for its repeat.
    bool repeated = false;
    std::int64_t askedSeconds = 0;  // the time-out its request asked for, not held to a day
    // A logout gave it up: the engine still holds it, and its repeats are not the next session's.
    bool sessionEnded = false;
    // A start: an end that may have been its refusal or the end of the one transaction given up
    // on numbered so was dropped. Should its request come, it was no refusal: that one took it.
    std::optional<std::pair<quint64, bridge::TransactionResult>> tieWithStart;
    [[nodiscard]] bool answered() const { return answer.has_value(); }
  };
  // An end (or a lost connection by its bound) that is to be shown.
  struct Outcome {
    quint64 serial = 0;  // whose end it is
    bridge::TransactionResult result;
    platform::Clock::TimePoint dueAt;  // when its result delay has passed
    bool onScreen = false;             // its transaction's panel is still what is on screen
  };
  // What of ours is on screen.
  enum class Screen { nothing, transaction, closable };

  void onBanner(const bridge::TmsBannerType& bannerType);
  void onTransactionRequest(const bridge::TransactionModel& model);
  void showTransaction(const ShowTransaction& show);
  void onTransactionEnd(bridge::TransactionResult result);
  // An end that nothing can have by the engine's bounds.
  void takeLateEnd(bridge::TransactionResult result);
  // The one record answered in this session whose own late end this can be, if only one can.
  std::deque<EndRecord>::iterator lateOwnerOf(bridge::TransactionResult result);
  // The lost-connection page of transaction `serial` is on screen, to be closed.
  [[nodiscard]] bool lostPageUp(quint64 serial) const;
  // `record` took its own end: only a repeat of it may still come.
  void takeEnd(EndRecord& record, bridge::TransactionResult result);
  // An end that came while only a start was in flight, and fits nothing given up on, or no request
  // came by its bound: the start took nothing.
  void failStart();
  // Forgets the starts given up on whose requests can no longer come.
  void ageRefusedStarts();
  // The in-flight transaction is over for us; its late end may still come. One the engine
  // `replaced` with another while the customer waited for its end still shows that end.
  void abandon(bool replaced = false);
  void keep(EndRecord record);
  // Forgets the records whose ends can no longer come.
  void ageRecords();
  [[nodiscard]] platform::Clock::TimePoint countdownEndOf(const InFlight& flight) const;
  // The end of its time by the engine's count: its end comes by the bounds from there.
  [[nodiscard]] platform::Clock::TimePoint engineCountdownEndOf(const InFlight& flight) const;
  void onConnectionLost();
  void onBoundPassed(quint64 serial);
  void onEngineRestarted();
  void onPanelTimedOut();
  void onCompleted();
  void onDisplayMessage(const ShowDisplayMessage& show);
  void answer(bridge::RequestType type);
  // The in-flight transaction is over with `result`: shown `delay` later if someone waits for it.
  void decide(bridge::TransactionResult result, bool delayed = true);
  // `result` is to be shown `kResultDelay` from now, or at once.
  void expect(quint64 serial, bridge::TransactionResult result, bool onScreen, bool delayed);
  // The end to be shown waited its `kResultDelay`.
  void onResultDelayPassed();
  void showOutcomeIfPossible();
  void emitOutcome(quint64 serial, bridge::TransactionResult result);
  void showPanel();
  void replacePanel();
  // Shows what waits (a result, a panel to bring back), else starts a counted transaction.
  void resume();
  void checkAndStart();
  // A new transaction in flight from now, numbered for its bound.
  void beginFlight();
  // A repeat of the request in flight whose time its panel counts: less than it has left (the
  // engine's count-down ends sooner), or more where the day its panel is held to ends sooner.
  void countRepeatedTime(int secondsAsked);
  // A start's request came: the end dropped as either its refusal or the end of the one given up
  // on that could have had it was that one's.
  void takeTiedEnd(const std::pair<quint64, bridge::TransactionResult>& tie);
  void scheduleBound(quint64 serial, platform::Clock::Duration after);
  [[nodiscard]] platform::Clock::TimePoint boundOf(const InFlight& flight) const;
  [[nodiscard]] int secondsLeft(const InFlight& flight) const;
  void updateIdleHold();

  bridge::MasterEventListener& api_;
  bridge::SdkHandlerRepo& repo_;
  TransactionJsonParser& parser_;
  Options options_;
  bridge::TmsEventListener tmsListener_;
  platform::Subscription tmsStreamSub_;
  platform::Subscription tmsResultSub_;
  platform::Subscription tmsTriggerReqSub_;
  platform::Subscription displayMessageSub_;
  // The engine's login prompts: each follows a restart.
  bridge::NetworkConnectivityEventListener engineListener_;
  platform::Subscription loginPromptSub_;
  bool listenerAdded_ = false;

  int pendingCount_ = 0;
  bool dashboardHolds_ = false;
  Screen screen_ = Screen::nothing;
  std::optional<InFlight> inFlight_;
  // Transactions given up on and transactions ended, whose ends may still come; oldest first.
  std::deque<EndRecord> records_;
  // A start failed and no banner came since: the next waits for a banner or a dashboard opening,
  // so a count the engine cannot serve does not start again and again.
  bool startStalled_ = false;
  // What is on screen is a transaction's result (not a lost connection, time-out or message).
  bool resultShown_ = false;
  // Starts given up on whose request may still come, each until the moment it no longer can;
  // oldest first, never more than the payments still counted. A request that comes with nothing
  // in flight is the oldest one's, whose payment is then counted no more.
  std::deque<platform::Clock::TimePoint> refusedStarts_;
  // The last moment the engine may still hold the last transaction whose request came, unanswered,
  // by the time-out it asked for: whatever end we took for it (a repeat that came late may have
  // been taken for it), the engine acts on the next start only once that one is over by its own
  // count. None once it was answered: the engine then holds it only until the bank's word.
  std::optional<platform::Clock::TimePoint> engineMayHoldUntil_;
  // The end taken as the last start's refusal, when the late end of a payment answered in this
  // session could have been it too: should that start's request still come, it was not a refusal.
  std::optional<bridge::TransactionResult> refusalInDoubt_;
  // The end dropped while the last start given up on by its bound waited, as either its refusal or
  // the end of the one given up on numbered so: should that start's request still come, that
  // one's.
  std::optional<std::pair<quint64, bridge::TransactionResult>> tieWithRefused_;
  // Ends to be shown, in the order they came.
  std::deque<Outcome> outcomes_;
  quint64 nextSerial_ = 0;
  quint64 shownSerial_ = 0;
  std::optional<QString> transactionText_;
  bool idleHeld_ = false;
  // A timer that outlives the state machine finds out through this.
  platform::Liveness liveness_;
};

}  // namespace rododez::transactions
