#pragma once
// The login screen of the identity-provider variant: the server-driven form flow, whose
// authorisation code goes to the engine through the Login use case; the logged-in user goes to
// the host.

#include "idp/authentication_domain/use_cases.h"
#include "idp/headless_v2/ui/headless_v2_screen.h"
#include "platform/liveness.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace rododez::idp {

class AuthScreen : public QWidget {
  Q_OBJECT

 public:
  struct Params {
    HeadlessV2ConfigModel config;
    std::shared_ptr<Login> login;
    std::shared_ptr<IdpRemoveUser> removeUser;  // only for a subsequent login
    JsonFormScope scope = JsonFormScope::login;
    std::function<void(User)> onLoggedIn;
    QString userId;
    QString tenantId;
    QString userEmail;
    std::function<void()> onUserRemoved;
    std::function<void()> onSubsequentLogin;
    std::shared_ptr<bridge::SdkHandlerRepo> repo;
    std::vector<std::uint8_t> byteList;
    FormTextConfigModel textConfig;
    std::optional<shell::MenuBottomSheet::Options> menuSheet;
    QStringList users;
    std::function<void(QString)> onUserPicked;
    std::function<void()> onAddUser;  // may be empty
    // Shows the sheet of enrolled accounts for removal; empty when there is none.
    std::function<void()> showEditUsersSheet;
    std::function<void()> onBack;  // may be empty
    framework::Navigator* navigator = nullptr;
    const platform::Clock* clock = nullptr;
    std::shared_ptr<HeadlessV2Service> service;  // made from repo and tenant when absent
  };

  explicit AuthScreen(Params params, QWidget* parent = nullptr);
  ~AuthScreen() override;

  [[nodiscard]] HeadlessV2Screen* formScreen() const { return screen_; }

 private:
  HeadlessV2Screen::Params formScreenParams();
  void onSuccess(JsonFormScope scope, std::optional<QString> authCode, FlowEnd end);
  QCoro::Task<void> runLogin(LoginParams params);
  QCoro::Task<void> runRemoveUser();
  void loginFailed();
  // The failed-login dialog has left the route stack: the flow starts again.
  void failedLoginClosed();

  Params params_;
  HeadlessV2Screen* screen_ = nullptr;
  // The failed-login dialog while it is open; the flow waits under it.
  QPointer<QWidget> failedDialog_;
  platform::Liveness liveness_;
};

}  // namespace rododez::idp
