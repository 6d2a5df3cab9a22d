#pragma once

#include "bridge/domain/corvex_api.h"
#include "bridge/domain/corvex_repo.h"
#include "bridge/domain/event_listener/auth_event_listener.h"
#include "framework/bloc/bloc.h"
#include "shell/features/home/services/sdk_init_service.h"
#include "shell/route/app_router.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace rododez::shell {

// The identity-provider user record, as far as start-up reads it.
struct LoggedInUser {
  QString subject;  // the user id
  QString givenName;
  QString familyName;
  QString email;
};

// Events (no value equality).
struct InitAppSdk {};
struct RestartAppSdk {};
struct NewUserLoggedIn {
  LoggedInUser user;
};
struct UserLoggedIn {
  LoggedInUser user;
};
struct ActivateNewUser {};
struct SwitchUserForLogin {
  QString email;
};
using AppInitEvent = std::variant<InitAppSdk, RestartAppSdk, NewUserLoggedIn, UserLoggedIn,
                                  ActivateNewUser, SwitchUserForLogin>;

// States.
struct AppSdkNotInitialized {
  // Why the last start or restart gave no result, for the splash screen; empty when it simply
  // has not run yet.
  QString failure;
  friend bool operator==(const AppSdkNotInitialized&, const AppSdkNotInitialized&) = default;
};
struct AppSdkInitializing {
  friend bool operator==(const AppSdkInitializing&, const AppSdkInitializing&) = default;
};
struct ActivationRequired {
  bool isAddUser = false;
  friend bool operator==(const ActivationRequired&, const ActivationRequired&) = default;
};
struct LoginRequired {
  QList<UserDetailsPtr> users;  // never empty, in display order
  UserDetailsPtr selectedUser;  // one of `users`

  // Users compare by identity: equal when as many users and the very same one is selected.
  friend bool operator==(const LoginRequired& a, const LoginRequired& b) {
    return a.users.size() == b.users.size() && a.selectedUser == b.selectedUser;
  }
};
struct LoggedIn {
  QString userId;
  QString tenantId;
  QString email;
  QString name;
  QString deviceName;
  friend bool operator==(const LoggedIn&, const LoggedIn&) = default;
};
using AppInitState = std::variant<AppSdkNotInitialized, AppSdkInitializing, ActivationRequired,
                                  LoginRequired, LoggedIn>;

// True for the states under which the engine is running.
bool isAppSdkInitialized(const AppInitState& state);

// Starts and restarts the engine and publishes what its state means for the first screen. A
// restart is a customer's press wherever it comes from (a retry, a back arrow, a popup's OK, a
// form's button): one restart at a time, whichever screen asked, and the next one once the engine
// has answered.
class AppInitBloc final : public framework::Bloc<AppInitEvent, AppInitState> {
 public:
  // The device-name service of the configuration that sets device names, as this state machine
  // uses it: the platform's device name, and writing the engine's device-name property.
  struct DeviceNames {
    std::function<QCoro::Task<QString>()> getDeviceName;
    std::function<QCoro::Task<bool>(QString)> setDeviceName;
  };

  struct Dependencies {
    std::optional<DeviceNames> deviceNameService;
    bridge::CorvexApi* corvexApi = nullptr;
    std::shared_ptr<bridge::SdkHandlerRepo> repo;
    std::shared_ptr<SdkInitService> sdkInitService;
    QString tenant;
    std::shared_ptr<bridge::AuthEventListener> authEventListener;
    AppRouter* router = nullptr;
    // Whether the PIN login use case is registered (the PIN-based management-server variant).
    std::function<bool()> pinLoginRegistered;
    // The device-name check after each login result; run only when device names are configured.
    std::function<QCoro::Task<void>()> deviceNameCheck;
  };

  explicit AppInitBloc(Dependencies dependencies);
  ~AppInitBloc() override;

  // Checks and if need be sets the engine's device name (after every login result).
  QCoro::Task<void> setDeviceName();

  void close() override;

  static constexpr const char* kEmailEntry = "email";
  static constexpr const char* kDeviceNameEntry = "deviceName";

 protected:
  QCoro::Task<void> handle(AppInitEvent event) override;
  [[nodiscard]] bool isSubmission(const AppInitEvent& event) const override {
    return std::holds_alternative<RestartAppSdk>(event);
  }

 private:
  QCoro::Task<void> startOrRestart(bool restart);
  // A restart, and the next one taken once it has ended however it ended.
  QCoro::Task<void> restartOnce();
  // Writes a failed start or restart to standard error and publishes it with its text.
  void reportStartFailure(const QString& failure, quint64 generation);
  QCoro::Task<void> handleInitResponse(std::optional<bridge::SdkInitResponseModel> response,
                                       quint64 generation);
  QCoro::Task<QList<bridge::UserIdModel>> sortUserList(QList<bridge::UserIdModel> users);
  QCoro::Task<QJsonObject> getMapFromDb(QString entry);
  QCoro::Task<void> saveToMap(QString entry, QString userId, QString value);
  QCoro::Task<void> getAndSetDeviceName(QString userId);
  // Names the device for the newly enrolled user, then handles the user as logged in.
  QCoro::Task<void> onNewUserLoggedIn(LoggedInUser user);
  QCoro::Task<void> onUserLoggedIn(LoggedInUser user);
  void navigateToLoginScreen(const QList<bridge::UserIdModel>& users);
  void switchUserForLogin(const QString& email);

  Dependencies deps_;
  quint64 generation_ = 0;  // of the latest start or restart; older results are stale
  platform::Subscription loginRequests_;
  platform::Subscription loginResults_;
  platform::Subscription engineRestarts_;
};

}  // namespace rododez::shell
