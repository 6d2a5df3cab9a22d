#pragma once

#include "bridge/domain/corvex_api.h"
#include "platform/broadcast.h"

namespace rododez::bridge {

// Follows the engine's server connection (94) and its login prompts (26).
class NetworkConnectivityEventListener final : public EventListener {
 public:
  [[nodiscard]] bool isSubscribed(const events::EventT& event) const override;
  void onEventReceived(const std::shared_ptr<const events::EventT>& event) override;

  // Adds a value to networkConnectivityStream.
  void setNetworkStatus(bool connected) { connectivity_.add(connected); }

  // Whether the engine is connected to its server.
  platform::Broadcast<bool>& networkConnectivityStream() { return connectivity_; }
  // False whenever the engine asks for a login.
  platform::Broadcast<bool>& userLoggedInStream() { return loggedIn_; }

 private:
  platform::Broadcast<bool> connectivity_;
  platform::Broadcast<bool> loggedIn_;
};

}  // namespace rododez::bridge
