#pragma once

#include "bridge/domain/corvex_api.h"
#include "bridge/domain/event_listener/network_connectivity_event_listener.h"
#include "framework/bloc/bloc.h"

#include <memory>
#include <variant>

namespace rododez::shell {

struct NotifyNetworkConnectedEvent {};
struct NotifyNetworkDisconnectedEvent {};
struct HideNetworkConnectivityStatusEvent {};
using NetworkConnectivityEvent =
    std::variant<NotifyNetworkConnectedEvent, NotifyNetworkDisconnectedEvent,
                 HideNetworkConnectivityStatusEvent>;

// No value equality: a repeated kind is a new state and reaches the listener again.
struct NetworkConnectivityInitial {
  friend bool operator==(const NetworkConnectivityInitial&, const NetworkConnectivityInitial&) {
    return false;
  }
};
struct NetworkConnected {
  friend bool operator==(const NetworkConnected&, const NetworkConnected&) { return false; }
};
struct NetworkDisconnected {
  friend bool operator==(const NetworkDisconnected&, const NetworkDisconnected&) { return false; }
};
using NetworkConnectivityState =
    std::variant<NetworkConnectivityInitial, NetworkConnected, NetworkDisconnected>;

// Follows the engine's connection to its servers; a login prompt hides the offline status.
class NetworkConnectivityBloc final
    : public framework::Bloc<NetworkConnectivityEvent, NetworkConnectivityState> {
 public:
  explicit NetworkConnectivityBloc(bridge::MasterEventListener* api);
  ~NetworkConnectivityBloc() override;

  // Starts following the engine's connection events when the engine API came after this state
  // machine (start-up shows the splash screen before it creates the engine). Once only.
  void attachApi(bridge::MasterEventListener* api);

  void close() override;

 protected:
  QCoro::Task<void> handle(NetworkConnectivityEvent event) override;

 private:
  bridge::MasterEventListener* api_;
  // Kept in the engine API's listener set for the whole run, as the network watch lives as long.
  std::shared_ptr<bridge::NetworkConnectivityEventListener> listener_;
  platform::Subscription connectivity_;
  platform::Subscription loginPrompts_;
};

}  // namespace rododez::shell
