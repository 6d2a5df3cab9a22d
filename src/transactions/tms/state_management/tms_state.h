#pragma once

#include <variant>

#include "bridge/model/tms_models.h"
#include "transactions/tms/data/transaction_panel_model.h"

namespace rododez::transactions {

// The outputs of TmsBloc. No state equals another, not even one of the same kind, so every
// emitted state reaches the panels.
#define RODODEZ_TMS_STATE_NEVER_EQUAL(Type) \
  friend bool operator==(const Type&, const Type&) { return false; }

// Nothing shown yet.
struct TmsInitial {
  RODODEZ_TMS_STATE_NEVER_EQUAL(TmsInitial)
};
// A transaction waits for the user's answer.
struct TransactionReceived {
  bridge::TransactionModel model;
  bool parsedOk = false;  // the text was read as one of the two JSON formats
  int timeout = 0;        // seconds, the model's timeout
  // What the panels show of it, built once when it arrived; it stays as it was whatever the parser
  // reads or forgets afterwards.
  TransactionPanelModel panel;
  RODODEZ_TMS_STATE_NEVER_EQUAL(TransactionReceived)
};
// The answer is on its way to the engine.
struct TransactionResponseLoading {
  RODODEZ_TMS_STATE_NEVER_EQUAL(TransactionResponseLoading)
};
struct TransactionApproved {
  RODODEZ_TMS_STATE_NEVER_EQUAL(TransactionApproved)
};
// Ended with any status but success, time-out or lost connection (declined).
struct TransactionFailed {
  RODODEZ_TMS_STATE_NEVER_EQUAL(TransactionFailed)
};
struct TransactionTimeout {
  RODODEZ_TMS_STATE_NEVER_EQUAL(TransactionTimeout)
};
struct TransactionConnectionLost {
  RODODEZ_TMS_STATE_NEVER_EQUAL(TransactionConnectionLost)
};
// A display message is to be shown.
struct DisplayMessageReceived {
  bridge::DisplayMessageModel model;
  RODODEZ_TMS_STATE_NEVER_EQUAL(DisplayMessageReceived)
};

#undef RODODEZ_TMS_STATE_NEVER_EQUAL

using TmsState = std::variant<TmsInitial, TransactionReceived, TransactionResponseLoading,
                              TransactionApproved, TransactionFailed, TransactionTimeout,
                              TransactionConnectionLost, DisplayMessageReceived>;

}  // namespace rododez::transactions
