/*
 * Messages that drive the enrolment state machine: plain structs gathered in one closed variant,
 * which TrelluBloc::handle takes by value. A new event has to join the variant before it can be
 * sent. Events without fields are bare signals.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <variant>

namespace rododez::onboarding {

enum class CreditCardType { master, visa };

struct StartActivation {};
struct RestartTrelluFlow {};
struct SubmitUsernameEvent {
  QString username;      // as typed
  QStringList userList;  // ids of the users already enrolled
};
struct VerifyUsername {};
struct SubmitPinEvent {
  QStringList pin;  // single characters
};
struct VerifyPin {};
struct GetActivationCodeEvent {};
struct LetterFlow {
  QString id;
};
struct CardFlow {};
struct DeviceSelectFlow {
  QString deviceId;
};
struct SelectCardType {
  // Starts at master, as do CardState::cardType and the bloc's own cardType_; keep the three
  // defaults equal.
  CreditCardType cardType = CreditCardType::master;
};
struct SubmitCardEvent {
  QString cardNumber;  // trimmed, without blanks
};
struct ShowDevicePagEvent {};
struct CancelTransactionEvent {};
// Both time-outs travel as text, so they need parsing before they can be added up as seconds.
struct PoolerTimeoutEvent {
  QString deviceId;
  QString deviceTimeout;
  QString transactionTimeout;
};
struct CheckTransactionStatusEvent {};
struct ActivateWithNonceEvent {};
struct SubmitNonceEvent {
  QString nonce;
};

using TrelluEvent =
    std::variant<StartActivation, RestartTrelluFlow, SubmitUsernameEvent, VerifyUsername,
                 SubmitPinEvent, VerifyPin, GetActivationCodeEvent, LetterFlow, CardFlow,
                 DeviceSelectFlow, SelectCardType, SubmitCardEvent, ShowDevicePagEvent,
                 CancelTransactionEvent, PoolerTimeoutEvent, CheckTransactionStatusEvent,
                 ActivateWithNonceEvent, SubmitNonceEvent>;

}  // namespace rododez::onboarding
