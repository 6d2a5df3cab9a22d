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
    return;
  }
  if (!pass_) {
    pass_ = true;  // this notice is swallowed
    return;
  }
  if (const auto* login = dynamic_cast<const events::StartLoginEventT*>(event.get())) {
    QList<UserIdModel> users;
    if (login->enrolledUsers) {
      for (const auto& user : *login->enrolledUsers) {
        users.append(UserIdModel{
            user.userId ? std::optional(QString::fromStdString(*user.userId)) : std::nullopt,
            user.tenantId ? std::optional(QString::fromStdString(*user.tenantId)) : std::nullopt});
      }
    }
    loginRequests_.add(std::move(users));
    return;
  }
  if (dynamic_cast<const events::LoginResultEventT*>(event.get()) != nullptr) {
    loginResults_.add(std::monostate{});
  }
}

}  // namespace rododez::bridge
