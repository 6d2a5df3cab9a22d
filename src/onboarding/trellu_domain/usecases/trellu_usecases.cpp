/*
 * Carries each onboarding request from its parameter struct to the matching repository operation
 * and returns the awaited result, failures included, without inspecting it. Every body reads
 * repository_ before its await and uses only locals afterwards, so resuming does not touch the use
 * case object again. The repository pointer must not be null when a call starts.
 */
#include "onboarding/trellu_domain/usecases/trellu_usecases.h"

namespace rododez::onboarding {

// Each body names the repository's task before awaiting it.

QCoro::Task<TrelluResult<PageConfig>> GetPages::call(GetPagesParam) {
  auto task = repository_->getPages();
  auto result = co_await std::move(task);
  co_return result;
}

QCoro::Task<TrelluResult<bool>> SubmitUsername::call(UsernameParam params) {
  // The parameter struct belongs to this coroutine's frame, so its text can be moved out instead
  // of copied; params.username must not be read after this.
  auto task = repository_->submitUsername(std::move(params.username));
  auto result = co_await std::move(task);
  co_return result;
}

QCoro::Task<TrelluResult<PinResult>> SubmitPin::call(PinParam params) {
  auto task = repository_->submitPin(std::move(params.pin));
  auto result = co_await std::move(task);
  co_return result;
}

QCoro::Task<TrelluResult<bool>> SubmitCard::call(CardParam params) {
  // Three QStrings matched by position alone: general number, then Mastercard, then Visa.
  auto task =
      repository_->submitCard(std::move(params.cardNumber), std::move(params.masterCardNumber),
                              std::move(params.visaCardNumber));
  auto result = co_await std::move(task);
  co_return result;
}

QCoro::Task<TrelluResult<bool>> SendLetter::call(SendLetterParam params) {
  auto task = repository_->sendLetter(std::move(params.id));
  auto result = co_await std::move(task);
  co_return result;
}

QCoro::Task<TrelluResult<SendTransactionResponseResult>> SendTransaction::call(
    SendTransactionParam params) {
  auto task = repository_->sendTransaction(std::move(params.deviceId));
  auto result = co_await std::move(task);
  co_return result;
}

QCoro::Task<TrelluResult<bool>> CancelTransaction::call(CancelTransactionParam params) {
  auto task = repository_->cancelTransaction(std::move(params.status));
  auto result = co_await std::move(task);
  co_return result;
}

QCoro::Task<TrelluResult<std::optional<QString>>> CheckTransactionStatus::call(
    CheckTransactionStatusParam params) {
  // The optional stays nested in the result: a success without a text comes back as such and is
  // not turned into a failure.
  auto task = repository_->checkTransactionStatus(std::move(params.status));
  auto result = co_await std::move(task);
  co_return result;
}

QCoro::Task<TrelluResult<bool>> HandlePoolerTimeout::call(HandlePoolerTimeoutParam params) {
  // The arguments follow the repository's order, not the struct's: with deviceId "d1",
  // deviceTimeout "30" and transactionTimeout "120", the call passes status, "30", "120", "d1".
  auto task = repository_->handlePoolerTimeout(
      std::move(params.status), std::move(params.deviceTimeout),
      std::move(params.transactionTimeout), std::move(params.deviceId));
  auto result = co_await std::move(task);
  co_return result;
}

QCoro::Task<TrelluResult<std::optional<QString>>> GetActivationCode::call(GetActivationCodeParam) {
  auto task = repository_->getActivationCode();
  auto result = co_await std::move(task);
  co_return result;
}

QCoro::Task<TrelluResult<bool>> SubmitNonce::call(NonceParam params) {
  auto task = repository_->submitNonceValue(std::move(params.nonce));
  auto result = co_await std::move(task);
  co_return result;
}

}  // namespace rododez::onboarding
