#include "transactions/tms/state_management/tms_bloc.h"

#include "platform/overloaded.h"

namespace rododez::transactions {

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
    if (bannerType == bridge::TmsBannerType::transaction()) startPending_ = true;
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
  // The end of a panel that stopped waiting before it came: it belongs to nothing shown now.
  if (owedEnds_ > 0) {
    --owedEnds_;
    return;
  }
  if (!isInProgress_) {
    // Not to be shown; a panel still on screen owes nothing when it gives up.
    if (awaitingEnd_) endArrived_ = true;
    lowerPendingCount();
    return;
  }
  if (!awaitingEnd_) {
    // Nothing waits. A started transaction that ends before its request came was never seen:
    // nothing is shown, and confirmation opens again for the next one.
    if (startPending_) {
      startPending_ = false;
      isOpen_ = true;
      checkAndStart(bridge::TmsBannerType::transaction());
    }
    return;
  }
  const bool decided =
      result == bridge::TransactionResult::success || result == bridge::TransactionResult::failure;
  if (decided && !answered_) {
    // Only an answer succeeds or is declined. A failure may still be the bank's own end of this
    // transaction, so its panel owes nothing once it gives up; a success cannot be.
    if (result == bridge::TransactionResult::failure) endArrived_ = true;
    return;
  }
  // One end decides; a second one (an engine that repeats itself) is dropped. After a lost
  // connection a later end still tells how the transaction went.
  if (resultComing_) return;
  endArrived_ = true;
  if (result != bridge::TransactionResult::connectionLost) resultComing_ = true;
  options_.clock->runAfter(
      kResultDelay, [this, alive = liveness_.watch(), result, serial = shownSerial_] {
        // A restart or the next transaction came meanwhile: the result belongs to none of them.
        if (!alive || serial != shownSerial_) return;
        // Its panel gave up meanwhile and shows it timed out: only a decided end adds to that.
        if (!awaitingEnd_ && (result == bridge::TransactionResult::timeOut ||
                              result == bridge::TransactionResult::connectionLost)) {
          return;
        }
        switch (result) {
          case bridge::TransactionResult::success: add(EmitSuccess{}); break;
          case bridge::TransactionResult::failure: add(EmitFailure{}); break;
          case bridge::TransactionResult::timeOut: add(EmitTimeout{}); break;
          case bridge::TransactionResult::connectionLost: add(EmitConnectionLost{}); break;
        }
      });
}

void TmsBloc::stopAwaiting() {
  if (awaitingEnd_ && !endArrived_) ++owedEnds_;
  awaitingEnd_ = false;
}

void TmsBloc::onEngineRestarted() {
  // The restarted engine ends nothing it held before.
  owedEnds_ = 0;
  if (awaitingEnd_ && !resultComing_) {
    awaitingEnd_ = false;
    ++shownSerial_;  // a lost connection still on its way would repeat this one
    if (isInProgress_ && !std::holds_alternative<TransactionConnectionLost>(state())) {
      emitState(TransactionConnectionLost{});
    }
    return;
  }
  if (startPending_) {
    // Its request never came; the engine still holds what was announced, so it is started again
    // as soon as confirmation is held open.
    startPending_ = false;
    ++pendingCount_;
    isOpen_ = isInProgress_;
    checkAndStart(bridge::TmsBannerType::transaction());
  }
}

void TmsBloc::answer(bridge::RequestType type) {
  if (awaitingEnd_) answered_ = true;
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
            TransactionPanelModel panel = TransactionPanelModel::build(
                parser_, parsedOk, show.model.text, options_.textLimits);
            // Another transaction takes the place of one still waiting: that one's end is still
            // to come. (The same request again is a repeat, not a new transaction.)
            if (transactionText_ != show.model.text) stopAwaiting();
            transactionText_ = show.model.text;
            ++shownSerial_;
            awaitingEnd_ = true;
            answered_ = endArrived_ = resultComing_ = startPending_ = false;
            emitState(
                TransactionReceived{show.model, parsedOk, show.model.timeout, std::move(panel)});
          },
          [this](const AcceptTransaction&) { answer(bridge::RequestType::ok); },
          [this](const DeclineTransaction&) { answer(bridge::RequestType::cancel); },
          [this](const EmitSuccess&) {
            isInProgress_ = false;
            stopAwaiting();
            emitState(TransactionApproved{});
          },
          [this](const EmitFailure&) {
            isInProgress_ = false;
            stopAwaiting();
            emitState(TransactionFailed{});
          },
          [this](const EmitTimeout&) {
            // Without an end, a panel gave up waiting: the end, should it still come, is owed.
            isInProgress_ = false;
            stopAwaiting();
            emitState(TransactionTimeout{});
          },
          [this](const EmitConnectionLost&) { emitState(TransactionConnectionLost{}); },
          [this](const TransactionCompleted&) {
            // A transaction whose panel a display message replaced is left without its end.
            stopAwaiting();
            isOpen_ = true;
            isInProgress_ = true;
            checkAndStart(bridge::TmsBannerType::transaction());
          },
          [this](const ShowDisplayMessage& show) { emitState(DisplayMessageReceived{show.model}); },
          [this](const TransactionEnded& ended) { onTransactionEnd(ended.result); },
          [this](const EngineRestarted&) { onEngineRestarted(); },
      },
      event);
  co_return;
}

}  // namespace rododez::transactions
