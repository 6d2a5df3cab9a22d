#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "bridge/domain/corvex_api.h"
#include "bridge/domain/corvex_repo.h"
#include "bridge/domain/event_listener/network_connectivity_event_listener.h"
#include "bridge/domain/event_listener/tms_event_listener.h"
#include "framework/bloc/bloc.h"
#include "platform/clock.h"
#include "platform/liveness.h"
#include "transactions/tms/data/transaction_json_parser.h"
#include "transactions/tms/data/transaction_panel_model.h"
#include "transactions/tms/state_management/end_candidates.h"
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
// Who takes an end is the table of candidates' decision (`EndCandidates`): the one in flight and
// every payment or start given up on whose end may still come, each by the rules of its kind. An
// end becomes a result state `kResultDelay` later when the transaction's panel is on screen (also
// its lost-connection page), or when the customer answered it and waits (once the page that came
// in between is closed). A transaction whose panel a display message, its lost-connection page or
// another transaction's result replaced stays in flight; when that page is closed, its panel comes
// back with the time it has left, unless it was answered (its end is then shown when it comes) or
// its time is up (where a display message or another's result covered it, that time-out is shown).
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
  // How long after a start was given up on its request may still come and take its count back.
  static constexpr std::chrono::minutes kRefusedStartKept = transactions::kRefusedStartKept;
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
    replaced,  // the closed lost-connection page took its place, or no dashboard held
               // confirmation when it came
    covered,   // a display message or another transaction's result took the place of its panel:
               // the customer, who saw it, learns how it ended once that page is closed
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
    // A request with its text and less time came: it may have been another transaction's.
    bool twin = false;
    // Where the time that request gave ends; its count-down, in whole seconds from its start,
    // ends before.
    std::optional<platform::Clock::TimePoint> twinEnd;
    // A request with its text came while it waited for its answer, taken for its repeat.
    bool repeated = false;
    // Where the engine's own count-down ends, by the time its requests gave: not held to a day.
    platform::Clock::TimePoint engineEnd;
    // Where the time its latest request gave ends (not rounded up as a repeat's is): that request
    // may have been a payment the engine put in its place, timed out by then.
    platform::Clock::TimePoint askedEnd;
    // A logout gave it up: the engine still holds it, and its repeats are not the next session's.
    bool sessionEnded = false;
    // The wait for its bound, and when it is due; the waits of its lost-connection pages, each
    // its result delay after the engine reported a lost connection.
    std::optional<platform::Clock::WaitId> boundWait;
    platform::Clock::TimePoint boundDue;
    std::vector<platform::Clock::WaitId> lostWaits;
    [[nodiscard]] bool answered() const { return answer.has_value(); }
  };
  // An end (or a lost connection by its bound) that is to be shown.
  struct Outcome {
    quint64 serial = 0;  // whose end it is
    bridge::TransactionResult result;
    platform::Clock::TimePoint dueAt;  // when its result delay has passed
    bool onScreen = false;             // its transaction's panel is still what is on screen
    std::optional<platform::Clock::WaitId> wait = {};  // for its result delay
  };
  // What of ours is on screen.
  enum class Screen { nothing, transaction, closable };

  [[nodiscard]] platform::Clock::TimePoint now() const;
  // Its panel is gone for good, and the customer waits for its end, shown when it comes.
  [[nodiscard]] static bool waitsForEnd(const InFlight& flight);
  void onBanner(const bridge::TmsBannerType& bannerType);
  void checkAndStart();
  // The next start waits until just after `until`, the last moment a repeat of an end may come.
  void awaitRepeats(platform::Clock::TimePoint until);
  // A new transaction in flight from now, numbered for its bound.
  void beginFlight();
  void onTransactionRequest(const bridge::TransactionModel& model);
  void showTransaction(const ShowTransaction& show);
  // Whether the request is the engine repeating the one in flight (whose time its panel then
  // counts); nothing else becomes of it.
  bool takeRepeat(const bridge::TransactionModel& model, std::int64_t askedSeconds);
  // A repeat of the request in flight whose time its panel counts: less than it has left (the
  // engine's count-down ends sooner), or more where the day its panel is held to ends sooner.
  void countRepeatedTime(int secondsAsked);
  // A request came: it may be that of the start in flight, or of one given up on.
  void takeStartsRequest(bool overByItsTime);
  // An end that came while only a start was in flight and fits nothing given up on, or no request
  // came by its bound: the start took nothing.
  void failStart();
  void answer(bridge::RequestType type);
  // The row of the one in flight, for the table.
  [[nodiscard]] std::optional<Candidate> flightCandidate() const;
  void onTransactionEnd(bridge::TransactionResult result);
  // The payment in flight took its own end.
  void takeOwnEnd(bridge::TransactionResult result, bool othersCould);
  // Payment `serial`, no longer in flight, took its own end: shown if its customer waits for it.
  void takeEnd(quint64 serial, bridge::TransactionResult result,
               std::optional<quint64> over = std::nullopt);
  // The end tied between a start and payment `serial` was that payment's, if it can still be.
  void takeTiedEnd(quint64 serial, bridge::TransactionResult result);
  // The lost-connection page of transaction `serial` is on screen, to be closed.
  [[nodiscard]] bool lostPageUp(quint64 serial) const;
  // The in-flight transaction is over for us; its end may still come. One the engine `replaced`
  // with another while the customer waited for its end still shows that end.
  void abandon(bool replaced = false);
  // The rows of the table that stand for it once given up on.
  [[nodiscard]] std::vector<Candidate> rowsGivenUp(const InFlight& flight, bool replaced) const;
  // An answered one the engine replaced: its lost-connection page is due at its answer's bound.
  void awaitLostPage();
  [[nodiscard]] platform::Clock::TimePoint countdownEndOf(const InFlight& flight) const;
  // The end of its time by the engine's count: its end comes by the bounds from there.
  [[nodiscard]] platform::Clock::TimePoint engineCountdownEndOf(const InFlight& flight) const;
  void onConnectionLost();
  void onConnectionLostShown();
  // The in-flight transaction's lost-connection page takes the screen.
  void showLostPage();
  void onBoundPassed(quint64 serial);
  // The answer's bound of a payment the engine replaced passed without its end.
  void lostPageBoundPassed(quint64 serial);
  void onEngineRestarted();
  // The in-flight transaction is over with `result`: shown `delay` later if someone waits for it.
  void decide(bridge::TransactionResult result, bool delayed = true);
  // `result` is to be shown `kResultDelay` from now, or at once.
  void expect(quint64 serial, bridge::TransactionResult result, bool onScreen, bool delayed);
  void showOutcomeIfPossible();
  // A panel on screen waits for its answer, or for its own result: another's waits behind it.
  [[nodiscard]] bool panelWaits() const;
  void emitOutcome(quint64 serial, bridge::TransactionResult result);
  void showPanel();
  void onPanelTimedOut();
  // The panel's count-down is over for the customer: they read that its time is up, and nothing
  // more of it is shown.
  void showTimeUp();
  // A panel that was replaced or covered comes back with the time it has left, or tells that its
  // time ran out behind the page that covered it.
  void comeBack();
  void onCompleted();
  void onDisplayMessage(const ShowDisplayMessage& show);
  // A dashboard opens (true) or goes (false: the customer's session is over).
  void onDashboard(bool open);
  // Shows what waits (a result, a panel to bring back), else starts a counted transaction.
  void resume();
  // The bound of the one in flight is `after` from now: its one wait is armed for that moment.
  void scheduleBound(platform::Clock::Duration after);
  // The one in flight is over: its waits go with it.
  void endFlight();
  void cancelWaits(InFlight& flight);
  void forgetLostPages();
  void clearOutcomes();
  [[nodiscard]] platform::Clock::TimePoint boundOf(const InFlight& flight) const;
  // When the one in flight's wait is due: its bound, or before it the moment its time-out is
  // promised by, where its panel stops being answerable.
  [[nodiscard]] platform::Clock::TimePoint dueOf(const InFlight& flight) const;
  // Its count-down's end, or that of the time its latest request gave where sooner, and
  // `kEndTolerance`: the engine times an unanswered one out by then.
  [[nodiscard]] platform::Clock::TimePoint timeOutPromisedBy(const InFlight& flight) const;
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
  // Whoever, besides the one in flight, may still take an end.
  EndCandidates candidates_;
  // A start failed and no banner came since: the next waits for a banner or a dashboard opening,
  // so a count the engine cannot serve does not start again and again.
  bool startStalled_ = false;
  // The next start's wait for the last end's repeat, if one may still come.
  std::optional<platform::Clock::WaitId> startWait_;
  platform::Clock::TimePoint startWaitDue_;
  // What is on screen is a transaction's result (not a lost connection, time-out or message).
  bool resultShown_ = false;
  // The answered transactions the engine replaced whose customer still waits, by number: by their
  // answer's bound they read at least that the connection was lost.
  struct LostPageDue {
    bool shown = false;  // its lost-connection page was shown since the answer
    platform::Clock::WaitId wait = 0;
  };
  std::map<quint64, LostPageDue> lostPagesDue_;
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
