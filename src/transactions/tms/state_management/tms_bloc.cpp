#include "transactions/tms/state_management/tms_bloc.h"

#include "platform/overloaded.h"

namespace rododez::transactions {

TmsBloc::TmsBloc(bridge::MasterEventListener& api, bridge::SdkHandlerRepo& repo,
                 TransactionJsonParser& parser, Options options)
    : shell::Bloc<TmsEvent, TmsState>(TmsInitial{}, shell::Ordering::Sequential),
      api_(api),
      repo_(repo),
      parser_(parser),
      options_(std::move(options)) {
  if (options_.clock == nullptr) options_.clock = &platform::Clock::system();
  api_.addListener(&tmsListener_);
  listenerAdded_ = true;
  tmsStreamSub_ = tmsListener_.tmsStream().listen(
      [this](const bridge::TransactionModel& model) { onTransactionRequest(model); });
  tmsResultSub_ = tmsListener_.tmsResultStream().listen(
      [this](const bridge::TransactionResult& result) { onTransactionEnd(result); });
  tmsTriggerReqSub_ = tmsListener_.triggerRequestStream().listen(
      [this](const bridge::TmsBannerType& banner) { onBanner(banner); });
  displayMessageSub_ = tmsListener_.displayMessageResultStream().listen(
      [this](const bridge::DisplayMessageModel& model) { add(ShowDisplayMessage{model}); });
}

TmsBloc::~TmsBloc() {
  if (!isClosed()) TmsBloc::close();
}

void TmsBloc::close() {
  tmsStreamSub_.cancel();
  tmsResultSub_.cancel();
  tmsTriggerReqSub_.cancel();
  displayMessageSub_.cancel();
  if (listenerAdded_) {
    api_.removeListener(&tmsListener_);
    listenerAdded_ = false;
  }
  parser_.resetData();
  Bloc::close();
}

void TmsBloc::lowerPendingCount() {
  // A transaction that ends unannounced (or one the engine ends twice) must not leave the count
  // in debt: the next announced transaction would then never start.
  if (pendingCount_ > 0) --pendingCount_;
}

void TmsBloc::checkAndStart(const bridge::TmsBannerType& bannerType) {
  if (!isOpen_) return;
  if (pendingCount_ > 0) {
    isOpen_ = false;
    --pendingCount_;
    repo_.startTransaction(bannerType);
  }
}

void TmsBloc::onBanner(const bridge::TmsBannerType& bannerType) {
  if (bannerType == bridge::TmsBannerType::displayMessage()) isOpen_ = true;
  ++pendingCount_;
  checkAndStart(bannerType);
}

void TmsBloc::onTransactionRequest(const bridge::TransactionModel& model) {
  if (options_.bringWindowToFront) options_.bringWindowToFront();
  add(ShowTransaction{model});
}

void TmsBloc::onTransactionEnd(bridge::TransactionResult result) {
  if (!isInProgress_) {
    lowerPendingCount();
    return;
  }
  options_.clock->runAfter(kResultDelay, [this, alive = liveness_.watch(), result] {
    if (!alive) return;
    switch (result) {
      case bridge::TransactionResult::success: add(EmitSuccess{}); break;
      case bridge::TransactionResult::failure: add(EmitFailure{}); break;
      case bridge::TransactionResult::timeOut: add(EmitTimeout{}); break;
      case bridge::TransactionResult::connectionLost: add(EmitConnectionLost{}); break;
    }
  });
}

void TmsBloc::answer(bridge::RequestType type) {
  emitState(TransactionResponseLoading{});
  repo_.triggerDisplayConfirmation(bridge::DisplayConfirmationRequestModel{
      bridge::confirmationTypeOf(type), transactionText_.value_or(QString())});
}

QCoro::Task<void> TmsBloc::handle(TmsEvent event) {
  std::visit(
      platform::Overloaded{
          [this](const SetOpenForTransactionEvent& open) {
            isOpen_ = open.open;
            isInProgress_ = open.open;
            checkAndStart(bridge::TmsBannerType::transaction());
          },
          [this](const ShowTransaction& show) {
            const bool parsedOk = parser_.fetchAndParseJson(show.model.text);
            transactionText_ = show.model.text;
            emitState(TransactionReceived{show.model, parsedOk, show.model.timeout});
          },
          [this](const AcceptTransaction&) { answer(bridge::RequestType::ok); },
          [this](const DeclineTransaction&) { answer(bridge::RequestType::cancel); },
          [this](const EmitSuccess&) {
            isInProgress_ = false;
            emitState(TransactionApproved{});
          },
          [this](const EmitFailure&) {
            isInProgress_ = false;
            emitState(TransactionFailed{});
          },
          [this](const EmitTimeout&) {
            isInProgress_ = false;
            emitState(TransactionTimeout{});
          },
          [this](const EmitConnectionLost&) { emitState(TransactionConnectionLost{}); },
          [this](const TransactionCompleted&) {
            isOpen_ = true;
            isInProgress_ = true;
            checkAndStart(bridge::TmsBannerType::transaction());
          },
          [this](const ShowDisplayMessage& show) { emitState(DisplayMessageReceived{show.model}); },
      },
      event);
  co_return;
}

}  // namespace rododez::transactions
