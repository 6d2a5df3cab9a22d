#pragma once

#include <QtGlobal>

#include <variant>

#include "bridge/model/tms_models.h"

namespace rododez::transactions {

// The inputs of TmsBloc. Each event is a fresh value; none compares equal to another.

// A dashboard opens (true) or withdraws (false) confirmation of pushed transactions.
struct SetOpenForTransactionEvent {
  bool open = false;
};
// A confirmation request arrived (sent by the state machine itself).
struct ShowTransaction {
  bridge::TransactionModel model;
};
// The user accepts or declines the transaction shown.
struct AcceptTransaction {};
struct DeclineTransaction {};
// The engine's end of the transaction, 500 ms after it arrived (sent by the state machine itself).
struct EmitSuccess {};
struct EmitFailure {};
// Sent by a transaction panel whose count-down ran out before the engine's end came, and by the
// state machine for a timed-out end (`engineEnd`).
struct EmitTimeout {
  bool engineEnd = false;
};
// The engine reported the connection lost while the transaction's panel was on screen, 500 ms
// earlier (sent by the state machine itself).
struct EmitConnectionLost {};
// The user closed a result or a display message.
struct TransactionCompleted {};
// A display message arrived (sent by the state machine itself).
struct ShowDisplayMessage {
  bridge::DisplayMessageModel model;
};
// The engine ended a transaction (sent by the state machine itself, so that it is weighed after
// the requests that came before it).
struct TransactionEnded {
  bridge::TransactionResult result;
};
// The engine restarted and asks for a login: whatever it held open is gone (sent by the state
// machine itself).
struct EngineRestarted {};
// The bound of the transaction in flight may have passed (sent by the state machine itself).
struct BoundPassed {
  quint64 serial = 0;
};

// No repeat of the last end can come any more: the next start may go (sent by the state machine
// itself).
struct RepeatsOver {};

using TmsEvent =
    std::variant<SetOpenForTransactionEvent, ShowTransaction, AcceptTransaction, DeclineTransaction,
                 EmitSuccess, EmitFailure, EmitTimeout, EmitConnectionLost, TransactionCompleted,
                 ShowDisplayMessage, TransactionEnded, EngineRestarted, BoundPassed, RepeatsOver>;

}  // namespace rododez::transactions
