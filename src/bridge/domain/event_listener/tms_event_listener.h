#pragma once

#include "bridge/domain/corvex_api.h"
#include "bridge/model/tms_models.h"
#include "platform/broadcast.h"

namespace rododez::bridge {

// Turns the engine's transaction notifications (banner 37, confirmation request 40, transaction
// end 51, display message 52) into streams. Each user creates its own instance.
class TmsEventListener final : public EventListener {
 public:
  [[nodiscard]] bool isSubscribed(const events::EventT& event) const override;
  void onEventReceived(const std::shared_ptr<const events::EventT>& event) override;

  // Confirmation requests with a non-empty text.
  platform::Broadcast<TransactionModel>& tmsStream() { return tms_; }
  // How each transaction ended.
  platform::Broadcast<TransactionResult>& tmsResultStream() { return results_; }
  // Banners of a supported type.
  platform::Broadcast<TmsBannerType>& triggerRequestStream() { return triggers_; }
  // Display messages with a non-empty text.
  platform::Broadcast<DisplayMessageModel>& displayMessageResultStream() { return messages_; }

 private:
  platform::Broadcast<TransactionModel> tms_;
  platform::Broadcast<TransactionResult> results_;
  platform::Broadcast<TmsBannerType> triggers_;
  platform::Broadcast<DisplayMessageModel> messages_;
};

}  // namespace rododez::bridge
