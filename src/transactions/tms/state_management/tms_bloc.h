#pragma once

#include <functional>

#include "bridge/domain/corvex_api.h"
#include "bridge/domain/corvex_repo.h"
#include "bridge/domain/event_listener/tms_event_listener.h"
#include "platform/clock.h"
#include "platform/liveness.h"
#include "shell/core/bloc/bloc.h"
#include "transactions/tms/data/transaction_json_parser.h"
#include "transactions/tms/state_management/tms_event.h"
#include "transactions/tms/state_management/tms_state.h"

namespace rododez::transactions {

// The one state machine of pushed transactions and display messages.
//
// Display messages are started at once. A transaction is started only while confirmation is
// open: a dashboard opens it (`SetOpenForTransactionEvent` true), starting a transaction closes
// it, and closing a result or a display message (`TransactionCompleted`) opens it again.
// Transactions announced meanwhile are counted and started one at a time. A confirmation request
// brings the window to the front and becomes `TransactionReceived`; accept and decline send the
// answer with the request's text; the engine's end becomes a result state 500 ms later, but only
// while a result is expected (`isInProgress`).
//
// Events are handled one at a time, in the order they were added. The state machine adds its own
// listener to the engine API and removes it on `close()`.
class TmsBloc final : public shell::Bloc<TmsEvent, TmsState> {
 public:
  struct Options {
    // The 500 ms result delay runs on this clock; absent: the system clock.
    const platform::Clock* clock = nullptr;
    // Brings the window to the front (restoring it from the tray); absent: nothing.
    std::function<void()> bringWindowToFront;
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

 protected:
  QCoro::Task<void> handle(TmsEvent event) override;

 private:
  void checkAndStart(const bridge::TmsBannerType& bannerType);
  void onBanner(const bridge::TmsBannerType& bannerType);
  void onTransactionRequest(const bridge::TransactionModel& model);
  void onTransactionEnd(bridge::TransactionResult result);
  void answer(bridge::RequestType type);
  void lowerPendingCount();

  bridge::MasterEventListener& api_;
  bridge::SdkHandlerRepo& repo_;
  TransactionJsonParser& parser_;
  Options options_;
  bridge::TmsEventListener tmsListener_;
  platform::Subscription tmsStreamSub_;
  platform::Subscription tmsResultSub_;
  platform::Subscription tmsTriggerReqSub_;
  platform::Subscription displayMessageSub_;
  bool listenerAdded_ = false;

  int pendingCount_ = 0;
  bool isOpen_ = false;
  bool isInProgress_ = false;
  std::optional<QString> transactionText_;
  // A result timer that outlives the state machine finds out through this.
  platform::Liveness liveness_;
};

}  // namespace rododez::transactions
