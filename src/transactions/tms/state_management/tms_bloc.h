#pragma once

#include <chrono>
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
// An end goes to the transaction whose expected end it is (`endLikelihood`: its answer, when it
// was given, its count-down), among the one in flight and those the state machine gave up on whose
// ends may still come. Where one given up on is as likely, the one in flight keeps waiting for its
// own end or bound, unless the end is a time-out due on it unanswered. An end that fits none is
// dropped. An end becomes a result state `kResultDelay` later when the transaction's panel is on
// screen (also its lost-connection page), or when the customer answered it (once a display message
// that came in between is closed). A transaction whose panel a display message or its
// lost-connection page replaced stays in flight; when that page is closed, its panel comes back
// with the time it has left, unless it was answered (its end is then shown when it comes) or its
// time is up.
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
  // How long after its own time-out an unanswered transaction waits for the engine's end.
  static constexpr std::chrono::seconds kEndGrace{5};
  // How long after the customer's answer the transaction waits for the engine's end.
  static constexpr std::chrono::seconds kAnswerGrace = transactions::kAnswerGrace;
  // The longest time-out a transaction counts down; the engine's field could ask for decades.
  static constexpr std::chrono::hours kLongestTimeout{24};
  static constexpr int kLongestSeconds =
      static_cast<int>(std::chrono::seconds(kLongestTimeout).count());
  // How many transactions given up on are remembered, whose late ends may still come.
  static constexpr std::size_t kAbandonedKept = 4;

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
    bool lostShown = false;                       // its lost-connection page was shown
    [[nodiscard]] bool answered() const { return answer.has_value(); }
  };
  // An end (or a lost connection through a restart) that is to be shown.
  struct Outcome {
    bridge::TransactionResult result;
    bool due = false;       // its result delay has passed
    bool onScreen = false;  // its transaction's panel is still what is on screen
  };
  // What of ours is on screen.
  enum class Screen { nothing, transaction, closable };

  void onBanner(const bridge::TmsBannerType& bannerType);
  void onTransactionRequest(const bridge::TransactionModel& model);
  void showTransaction(const ShowTransaction& show);
  void onTransactionEnd(bridge::TransactionResult result);
  // An end that came while only a start was in flight, and fits nothing given up on: the start
  // took nothing.
  void failStart();
  // The in-flight transaction ends unseen by the engine; its late end may still come.
  void abandon();
  [[nodiscard]] EndCandidate candidateOf(const InFlight& flight) const;
  void onConnectionLost();
  void onBoundPassed(quint64 serial);
  void onEngineRestarted();
  void onPanelTimedOut();
  void onCompleted();
  void onDisplayMessage(const ShowDisplayMessage& show);
  void answer(bridge::RequestType type);
  // The in-flight transaction is over with `result`: shown `delay` later if someone waits for it.
  void decide(bridge::TransactionResult result, bool delayed = true);
  // The end to be shown waited its `kResultDelay`.
  void onResultDelayPassed();
  void showOutcomeIfPossible();
  void emitOutcome(bridge::TransactionResult result);
  void showPanel();
  void replacePanel();
  // Shows what waits (a result, a panel to bring back), else starts a counted transaction.
  void resume();
  void checkAndStart();
  // A new transaction in flight from now, numbered for its bound.
  void beginFlight();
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
  // Transactions given up on (their bound passed) whose ends may still come, oldest first.
  std::deque<EndCandidate> abandoned_;
  // The status of the last end a transaction took (since the engine started), which a time-out
  // that comes long before the count-down's end may repeat.
  std::optional<bridge::TransactionResult> lastEndTaken_;
  // A start failed and no banner came since: the next waits for a banner or a dashboard opening,
  // so a count the engine cannot serve does not start again and again.
  bool startStalled_ = false;
  std::optional<Outcome> outcome_;
  quint64 nextSerial_ = 0;
  std::optional<QString> transactionText_;
  bool idleHeld_ = false;
  // A timer that outlives the state machine finds out through this.
  platform::Liveness liveness_;
};

}  // namespace rododez::transactions
