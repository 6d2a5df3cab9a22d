#pragma once

#include "bridge/domain/corvex_api.h"
#include "bridge/model/sdk_init_response_model.h"
#include "platform/broadcast.h"

#include <QList>

#include <cstdint>
#include <variant>

namespace rododez::bridge {

// Turns the engine's login prompts and login results into streams for the app-init state
// machine. After a device-locked runtime error or the engine's question which user to delete,
// exactly the next login prompt, login result or activation prompt is swallowed.
//
// Swallowing decides only what the login screen is shown for. Whether the engine started anew is
// told apart from it: every login prompt passed on means it did, and so does one swallowed while
// the engine's question which user to delete is still without its deletion result: the engine
// answers that dialogue before it asks for a login, unless it restarted in between.
class AuthEventListener final : public EventListener {
 public:
  // The runtime error the application reports as the device being locked.
  static constexpr std::uint32_t kDeviceLockedCode = 500000030;

  [[nodiscard]] bool isSubscribed(const events::EventT& event) const override;
  void onEventReceived(const std::shared_ptr<const events::EventT>& event) override;

  // The enrolled users whenever the engine asks for a login.
  platform::Broadcast<QList<UserIdModel>>& loginRequestStream() { return loginRequests_; }
  // One item per login result that is passed on.
  platform::Broadcast<std::monostate>& loginResultStream() { return loginResults_; }
  // One item per login prompt that shows the engine started anew, also when it is swallowed:
  // nothing asked of the engine before it will be answered.
  platform::Broadcast<std::monostate>& engineRestartStream() { return engineRestarts_; }

  [[nodiscard]] bool passFlag() const { return pass_; }

 private:
  bool pass_ = true;
  // The engine asked which user to delete and has not yet given the deletion's result.
  bool deletionUnanswered_ = false;
  platform::Broadcast<QList<UserIdModel>> loginRequests_;
  platform::Broadcast<std::monostate> loginResults_;
  platform::Broadcast<std::monostate> engineRestarts_;
};

}  // namespace rododez::bridge
