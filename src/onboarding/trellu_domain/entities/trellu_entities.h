#pragma once

#include <QList>
#include <QString>

#include "onboarding/trellu_data/models/page_config_model.h"
#include "onboarding/trellu_data/models/trl_device_model.h"

namespace rododez::onboarding {

// The page configuration as the flow sees it: its records are plain immutable values, so the
// entities are the records themselves.
using PageConfig = PageConfigModel;
using Card = CardModel;
using Letter = LetterModel;
using VerifyWaiting = VerifyWaitingModel;
using LocalizedText = LocalizedTextModel;
using TRLDevice = TRLDeviceModel;

// What the PIN answer offers next.
struct PinResult {
  QList<TRLDevice> devices;
  bool letterFormFound = false;
  friend bool operator==(const PinResult&, const PinResult&) = default;
};

// The answer to a device confirmation trigger; the time-outs are texts of seconds.
struct SendTransactionResponseResult {
  QString transactionStatus;
  QString transactionTimeout;
  QString deviceTimeout;
  friend bool operator==(const SendTransactionResponseResult&,
                         const SendTransactionResponseResult&) = default;
};

}  // namespace rododez::onboarding
