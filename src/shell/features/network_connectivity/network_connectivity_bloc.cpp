/*
 * Turns the engine's connectivity and login notifications into connection states. The listener
 * object registered with the engine API feeds two streams; their callbacks add events, and handle
 * maps each event to a state. The API may be given at construction or later through attachApi, and
 * the destructor takes the listener out again.
 */
#include "shell/features/network_connectivity/network_connectivity_bloc.h"

namespace rododez::shell {

NetworkConnectivityBloc::NetworkConnectivityBloc(bridge::MasterEventListener* api)
    : Bloc(NetworkConnectivityInitial{}, framework::Ordering::Sequential),
      api_(api),
      listener_(std::make_shared<bridge::NetworkConnectivityEventListener>()) {
  if (api_ != nullptr) api_->addListener(listener_.get());
  // Only `false` matters here: it resets the status, while a completed login adds no event.
  loginPrompts_ = listener_->userLoggedInStream().listen([this](const bool& loggedIn) {
    if (!loggedIn) add(HideNetworkConnectivityStatusEvent{});
  });
  connectivity_ = listener_->networkConnectivityStream().listen([this](const bool& connected) {
    if (connected) {
      add(NotifyNetworkConnectedEvent{});
    } else {
      add(NotifyNetworkDisconnectedEvent{});
    }
  });
}

void NetworkConnectivityBloc::attachApi(bridge::MasterEventListener* api) {
  // The first API wins: a second one, a null one or one that comes after close is ignored, so the
  // listener is registered with one API at most.
  if (api_ != nullptr || api == nullptr || isClosed()) return;
  api_ = api;
  api_->addListener(listener_.get());
}

NetworkConnectivityBloc::~NetworkConnectivityBloc() {
  // Stops the callbacks first. An earlier explicit close is harmless, but it leaves the listener
  // registered until this destructor runs.
  close();
  // The listener object must not outlive its place in the set.
  if (api_ != nullptr) api_->removeListener(listener_.get());
}

void NetworkConnectivityBloc::close() {
  if (isClosed()) return;
  // Both subscriptions end before the base closes, so their callbacks add no events to a closed
  // state machine.
  connectivity_.cancel();
  loginPrompts_.cancel();
  Bloc::close();
}

QCoro::Task<void> NetworkConnectivityBloc::handle(NetworkConnectivityEvent event) {
  if (std::holds_alternative<NotifyNetworkConnectedEvent>(event)) {
    emitState(NetworkConnected{});
  } else if (std::holds_alternative<NotifyNetworkDisconnectedEvent>(event)) {
    emitState(NetworkDisconnected{});
  } else {
    emitState(NetworkConnectivityInitial{});
  }
  co_return;
}

}  // namespace rododez::shell
