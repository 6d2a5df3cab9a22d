/*
 * Abstract interface through which the onboarding use cases, holding it by shared pointer, run the
 * server conversation and await the coroutines it returns. The operations are steps of one
 * stateful exchange: TrelluRepoImpl carries cookies and the next step's address from answer to
 * answer, so the order of calls matters.
 */
#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

#include "domain/use_case.h"
#include "onboarding/trellu_domain/entities/trellu_entities.h"

namespace rododez::onboarding {

template <typename T>
using TrelluResult = domain::UseCaseResult<T>;

// The conversation with the bank's onboarding web server. Every operation answers with a
// failure or its value and never raises.
class TrelluRepository {
 public:
  virtual ~TrelluRepository() = default;

  // The state machine that ran the conversation has closed.
  virtual void endConversation() {}
  virtual QCoro::Task<TrelluResult<PageConfig>> getPages() = 0;
  virtual QCoro::Task<TrelluResult<bool>> initialRequest() = 0;
  // Arguments come by value because an operation is a coroutine: once it suspends, a reference
  // could outlive the caller's string.
  virtual QCoro::Task<TrelluResult<bool>> submitUsername(QString username) = 0;
  virtual QCoro::Task<TrelluResult<PinResult>> submitPin(QStringList pin) = 0;
  virtual QCoro::Task<TrelluResult<SendTransactionResponseResult>> sendTransaction(
      QString deviceId) = 0;
  // An empty optional is a successful answer without a text, distinct from a failure.
  virtual QCoro::Task<TrelluResult<std::optional<QString>>> checkTransactionStatus(
      QString status) = 0;
  // All four arguments are QStrings, so a swapped pair still compiles; deviceId comes last here.
  virtual QCoro::Task<TrelluResult<bool>> handlePoolerTimeout(QString status, QString deviceTimeout,
                                                              QString transactionTimeout,
                                                              QString deviceId) = 0;
  virtual QCoro::Task<TrelluResult<bool>> cancelTransaction(QString status) = 0;
  virtual QCoro::Task<TrelluResult<bool>> sendLetter(QString id) = 0;
  virtual QCoro::Task<TrelluResult<bool>> submitCard(QString cardNumber, QString masterCardNumber,
                                                     QString visaCardNumber) = 0;
  virtual QCoro::Task<TrelluResult<bool>> submitNonceValue(QString nonce) = 0;
  virtual QCoro::Task<TrelluResult<std::optional<QString>>> getActivationCode() = 0;
};

}  // namespace rododez::onboarding
