#pragma once

#include <functional>

#include "bridge/domain/corvex_api.h"
#include "bridge/domain/corvex_repo.h"
#include "bridge/domain/event_listener/network_connectivity_event_listener.h"
#include "bridge/domain/event_listener/tms_event_listener.h"
#include "framework/bloc/bloc.h"
#include "platform/clock.h"
#include "platform/liveness.h"
#include "transactions/tms/data/transaction_json_parser.h"
#include "transactions/tms/data/transaction_panel_model.h"
#include "transactions/tms/state_management/tms_event.h"
#include "transactions/tms/state_management/tms_state.h"

namespace rododez::transactions {

// The one state machine of pushed transactions and display messages.
//
// Display messages are started at once. A transaction is started only while confirmation is
// open: a dashboard opens it (`SetOpenForTransactionEvent` true), starting a transaction closes
// it, and closing a result or a display message (`TransactionCompleted`) opens it again.
// Transactions announced meanwhile are counted and started one at a time. A confirmation request
// brings the window to the front and becomes `TransactionReceived`, which carries the panel model
// read from the request's text once, on arrival; accept and decline send the answer with that
// text; the engine's end becomes a result state 500 ms later, but only while a result is expected
// (`isInProgress`).
//
// The engine's ends carry no id, so an end is shown only as the result of the transaction shown
// last, while that one waits for it, and a success or failure only once its answer was sent. A
// panel that stopped waiting before its end came (its time ran out, a display message took its
// place) is owed that end: the next ends settle such debts first and are dropped. An engine
// restart (the engine asks for a login again) forgets the debts and ends a waiting transaction as
// a lost connection; a start it left unanswered is counted again and confirmation reopens.
//
// Events are handled one at a time, in the order they were added. The state machine adds its own
// listener to the engine API and removes it on `close()`.
class TmsBloc final : public framework::Bloc<TmsEvent, TmsState> {
 public:
  struct Options {
    // The 500 ms result delay runs on this clock; absent: the system clock.
    const platform::Clock* clock = nullptr;
    // Brings the window to the front (restoring it from the tray); absent: nothing.
    std::function<void()> bringWindowToFront;
    // How much of a transaction's text its panel model takes on.
    PanelTextLimits textLimits;
  };

  // The delay between the engine's end of a transaction and the result state.
  static constexpr std::chrono::milliseconds kResultDelay{500};

  TmsBloc(bridge::MasterEventListener& api, bridge::SdkHandlerRepo& repo,
          TransactionJsonParser& parser, Options options);
  TmsBloc(bridge::MasterEventListener& api, bridge::SdkHandlerRepo& repo,
          TransactionJsonParser& parser)
      : TmsBloc(api, repo, parser, Options{}) {}
  ~TmsBloc() override;

  // Cancels the subscriptions, removes the listener from the engine API and clears the parser's
  // data. Later events are ignored.
  void close() override;

  [[nodiscard]] TransactionJsonParser& parser() const { return parser_; }
  // Banners announced and not yet started or ended; never below 0.
  [[nodiscard]] int pendingCount() const { return pendingCount_; }
  [[nodiscard]] bool isOpen() const { return isOpen_; }
  [[nodiscard]] bool isInProgress() const { return isInProgress_; }
  [[nodiscard]] const std::optional<QString>& transactionText() const { return transactionText_; }
  // Ends still owed to panels that stopped waiting before theirs came.
  [[nodiscard]] int owedEnds() const { return owedEnds_; }
  // The transaction shown last waits for its end, and none that will be shown has come yet.
  [[nodiscard]] bool awaitsResult() const { return awaitingEnd_ && !resultComing_; }
  // An end of the transaction shown last has come (the idle time-out restarts on every end).
  [[nodiscard]] bool endArrived() const { return endArrived_; }

 protected:
  QCoro::Task<void> handle(TmsEvent event) override;

 private:
  void checkAndStart(const bridge::TmsBannerType& bannerType);
  void onBanner(const bridge::TmsBannerType& bannerType);
  void onTransactionRequest(const bridge::TransactionModel& model);
  void onTransactionEnd(bridge::TransactionResult result);
  void onEngineRestarted();
  void answer(bridge::RequestType type);
  void lowerPendingCount();
  // The transaction shown last stops waiting for its end.
  void stopAwaiting();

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
  bool isOpen_ = false;
  bool isInProgress_ = false;
  std::optional<QString> transactionText_;
  // The transaction shown last: numbered, so that a result on its way finds out it is stale.
  quint64 shownSerial_ = 0;
  bool awaitingEnd_ = false;   // its panel waits for the engine's end
  bool answered_ = false;      // its answer was sent
  bool endArrived_ = false;    // an end was taken as its own
  bool resultComing_ = false;  // an end that is to be shown has come
  // A transaction was started and its request has not come yet.
  bool startPending_ = false;
  int owedEnds_ = 0;
  // A result timer that outlives the state machine finds out through this.
  platform::Liveness liveness_;
};

}  // namespace rododez::transactions
