#pragma once

#include "bridge/domain/corvex_api.h"
#include "platform/broadcast.h"

#include <cstdint>

namespace rododez::bridge {

// Passes on the code of every runtime error (44) the engine reports.
class RuntimeErrorEventListener final : public EventListener {
 public:
  [[nodiscard]] bool isSubscribed(const events::EventT& event) const override;
  void onEventReceived(const std::shared_ptr<const events::EventT>& event) override;

  platform::Broadcast<std::uint32_t>& runtimeErrorStream() { return errors_; }

 private:
  platform::Broadcast<std::uint32_t> errors_;
};

}  // namespace rododez::bridge
