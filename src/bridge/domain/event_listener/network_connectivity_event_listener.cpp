/*
 * Reduces two engine events to yes-or-no values: a server connection event sets the network
 * status, and a login prompt puts false on the logged-in member.
 */
#include "bridge/domain/event_listener/network_connectivity_event_listener.h"

#include "core_lifecycle_objects.h"
#include "core_login_objects.h"

namespace rododez::bridge {
namespace {

// Connection states 0, 1, 3 and 4 count as connected; -1, 2, 5, 6 and 7 as lost.
bool isConnected(schema::ConnectionState state) {
  switch (state) {
    case schema::ConnectionState::k0:
    case schema::ConnectionState::k1:
    case schema::ConnectionState::k3:
    case schema::ConnectionState::k4: return true;
    // A state added to the schema later also lands here and counts as lost until it is listed
    // above.
    default: return false;
  }
}

}  // namespace

bool NetworkConnectivityEventListener::isSubscribed(const events::EventT& event) const {
  // Compares the run-time type exactly, so a subclass is not subscribed, although the casts in
  // onEventReceived would match it.
  const auto& type = typeid(event);
  return type == typeid(events::ServerConnectionEventT) || type == typeid(events::StartLoginEventT);
}

void NetworkConnectivityEventListener::onEventReceived(
    const std::shared_ptr<const events::EventT>& event) {
  if (const auto* connection = dynamic_cast<const events::ServerConnectionEventT*>(event.get())) {
    setNetworkStatus(isConnected(connection->connectionStatus));
    return;
  }
  // Leaves the network status as it was.
  if (dynamic_cast<const events::StartLoginEventT*>(event.get()) != nullptr) loggedIn_.add(false);
}

}  // namespace rododez::bridge
