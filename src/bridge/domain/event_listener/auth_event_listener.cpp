#include "bridge/domain/event_listener/auth_event_listener.h"

#include "core_activation_objects.h"
#include "core_lifecycle_objects.h"
#include "core_login_objects.h"
#include "core_users_objects.h"

namespace rododez::bridge {

bool AuthEventListener::isSubscribed(const events::EventT& event) const {
  // Exact run-time types only, as every listener of the application answers.
  const auto& type = typeid(event);
  return type == typeid(events::RuntimeErrorEventT) || type == typeid(events::StartLoginEventT) ||
         type == typeid(events::StartSetUserIdToDeleteEventT) ||
         type == typeid(events::DeleteUserResultEventT) ||
         type == typeid(events::StartActivationUserIdAndCodeOnlyEventT) ||
         type == typeid(events::LoginResultEventT);
}

void AuthEventListener::onEventReceived(const std::shared_ptr<const events::EventT>& event) {
  if (const auto* error = dynamic_cast<const events::RuntimeErrorEventT*>(event.get())) {
    pass_ = error->errorCode != kDeviceLockedCode;
    return;
  }
  if (dynamic_cast<const events::StartSetUserIdToDeleteEventT*>(event.get()) != nullptr) {
    pass_ = false;
    deletionUnanswered_ = true;
    return;
  }
  if (dynamic_cast<const events::DeleteUserResultEventT*>(event.get()) != nullptr) {
    // Only marks the dialogue's end; the notice that may follow a removal is still swallowed.
    deletionUnanswered_ = false;
    return;
  }
  const auto* login = dynamic_cast<const events::StartLoginEventT*>(event.get());
  // Told after what the prompt is passed on as, so the login screen is routed before the waits
  // end.
  const bool restarted = login != nullptr && (pass_ || deletionUnanswered_);
  if (login != nullptr) deletionUnanswered_ = false;
  if (!pass_) {
    pass_ = true;  // this notice is swallowed
  } else if (login != nullptr) {
    QList<UserIdModel> users;
    if (login->enrolledUsers) {
      for (const auto& user : *login->enrolledUsers) {
        users.append(UserIdModel{
            user.userId ? std::optional(QString::fromStdString(*user.userId)) : std::nullopt,
            user.tenantId ? std::optional(QString::fromStdString(*user.tenantId)) : std::nullopt});
      }
    }
    loginRequests_.add(std::move(users));
  } else if (dynamic_cast<const events::LoginResultEventT*>(event.get()) != nullptr) {
    loginResults_.add(std::monostate{});
  }
  if (restarted) engineRestarts_.add(std::monostate{});
}

}  // namespace rododez::bridge
