/*
 * Gives each repository operation its own class with a single call(params) entry point, so the
 * flow can use them all in the same shape. A parameter struct bundles the operation's arguments,
 * and the base template binds that struct and the answer type to domain::UseCase while holding the
 * repository. Use cases built on the same repository pointer take part in the same conversation;
 * they keep no state of their own besides that pointer.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "domain/use_case.h"
#include "onboarding/trellu_domain/repositories/trellu_repository.h"

namespace rododez::onboarding {

// Empty, because the base template needs a parameter type even for an operation without input.
struct GetPagesParam {};
struct UsernameParam {
  QString username;
};
// One list entry per character: the PIN "1234" is held as {"1", "2", "3", "4"}, not as one string.
struct PinParam {
  QStringList pin;  // single characters
};
struct CardParam {
  QString cardNumber;
  QString masterCardNumber;
  QString visaCardNumber;
};
struct SendLetterParam {
  QString id;
};
struct SendTransactionParam {
  QString deviceId;
};
struct CancelTransactionParam {
  QString status;  // "canceltransaction"
};
struct CheckTransactionStatusParam {
  QString status;  // "validate"
};
// deviceId stands second here but last in the repository call, so positional initialisation must
// follow this struct's order; naming the fields avoids a silent swap.
struct HandlePoolerTimeoutParam {
  QString status;  // "twofaTimeout"
  QString deviceId;
  QString deviceTimeout;
  QString transactionTimeout;
};
struct GetActivationCodeParam {};
struct NonceParam {
  QString nonce;
};

// The status words of the waiting step.
inline constexpr auto kStatusValidate = "validate";
// With auto these constants are const char pointers: comparing one with a QString compares text,
// but comparing two raw pointers with == compares addresses.
inline constexpr auto kStatusCancelTransaction = "canceltransaction";
inline constexpr auto kStatusTwofaTimeout = "twofaTimeout";

// Each use case forwards to its repository operation and hands its answer back unchanged.
template <typename Type, typename Params>
class TrelluUseCase : public domain::UseCase<Type, Params> {
 public:
  // A null pointer is accepted at construction and tolerated by endConversation, but call
  // dereferences the repository without a check.
  explicit TrelluUseCase(std::shared_ptr<TrelluRepository> repository)
      : repository_(std::move(repository)) {}
  // Tells the repository that the run it served has ended.
  void endConversation() const {
    // Const because only the repository changes, not the use case. The end applies to the shared
    // repository, so it also affects operations started through other use cases on the same
    // pointer.
    if (repository_) repository_->endConversation();
  }

 protected:
  // Shared ownership keeps the repository alive as long as a use case holds it; protected so that
  // the call overrides can reach it.
  std::shared_ptr<TrelluRepository> repository_;
};

class GetPages final : public TrelluUseCase<PageConfig, GetPagesParam> {
 public:
  using TrelluUseCase::TrelluUseCase;
  QCoro::Task<TrelluResult<PageConfig>> call(GetPagesParam params) override;
};
class SubmitUsername final : public TrelluUseCase<bool, UsernameParam> {
 public:
  using TrelluUseCase::TrelluUseCase;
  QCoro::Task<TrelluResult<bool>> call(UsernameParam params) override;
};
class SubmitPin final : public TrelluUseCase<PinResult, PinParam> {
 public:
  using TrelluUseCase::TrelluUseCase;
  QCoro::Task<TrelluResult<PinResult>> call(PinParam params) override;
};
class SubmitCard final : public TrelluUseCase<bool, CardParam> {
 public:
  using TrelluUseCase::TrelluUseCase;
  QCoro::Task<TrelluResult<bool>> call(CardParam params) override;
};
class SendLetter final : public TrelluUseCase<bool, SendLetterParam> {
 public:
  using TrelluUseCase::TrelluUseCase;
  QCoro::Task<TrelluResult<bool>> call(SendLetterParam params) override;
};
class SendTransaction final
    : public TrelluUseCase<SendTransactionResponseResult, SendTransactionParam> {
 public:
  using TrelluUseCase::TrelluUseCase;
  QCoro::Task<TrelluResult<SendTransactionResponseResult>> call(
      SendTransactionParam params) override;
};
class CancelTransaction final : public TrelluUseCase<bool, CancelTransactionParam> {
 public:
  using TrelluUseCase::TrelluUseCase;
  QCoro::Task<TrelluResult<bool>> call(CancelTransactionParam params) override;
};
// Callers have two layers to test: first whether the result is a failure, then whether the
// optional holds a text.
class CheckTransactionStatus final
    : public TrelluUseCase<std::optional<QString>, CheckTransactionStatusParam> {
 public:
  using TrelluUseCase::TrelluUseCase;
  QCoro::Task<TrelluResult<std::optional<QString>>> call(
      CheckTransactionStatusParam params) override;
};
class HandlePoolerTimeout final : public TrelluUseCase<bool, HandlePoolerTimeoutParam> {
 public:
  using TrelluUseCase::TrelluUseCase;
  QCoro::Task<TrelluResult<bool>> call(HandlePoolerTimeoutParam params) override;
};
class GetActivationCode final
    : public TrelluUseCase<std::optional<QString>, GetActivationCodeParam> {
 public:
  using TrelluUseCase::TrelluUseCase;
  QCoro::Task<TrelluResult<std::optional<QString>>> call(GetActivationCodeParam params) override;
};
class SubmitNonce final : public TrelluUseCase<bool, NonceParam> {
 public:
  using TrelluUseCase::TrelluUseCase;
  QCoro::Task<TrelluResult<bool>> call(NonceParam params) override;
};

}  // namespace rododez::onboarding
