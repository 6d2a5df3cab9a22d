#include "idp/authentication_ui/auth_screen.h"

#include "framework/route/navigator.h"
#include "idp/features/home/ui/idp_dialogs.h"

namespace rododez::idp {

AuthScreen::AuthScreen(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("AuthScreen"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  screen_ = new HeadlessV2Screen(formScreenParams());
  layout->addWidget(screen_);
}

// The form screen gets this screen's settings; its ends come back here while this screen lives.
HeadlessV2Screen::Params AuthScreen::formScreenParams() {
  const platform::Liveness::Watch alive = liveness_.watch();
  HeadlessV2Screen::Params screen;
  screen.config = params_.config;
  screen.scope = params_.scope;
  screen.tenantId = params_.tenantId;
  screen.repo = params_.repo;
  screen.textConfig = params_.textConfig;
  screen.byteList = params_.byteList;
  screen.menuSheet = params_.menuSheet;
  screen.users = params_.users;
  screen.onUserPicked = params_.onUserPicked;
  screen.onAddUser = params_.onAddUser;
  screen.onBack = params_.onBack;
  screen.navigator = params_.navigator;
  screen.clock = params_.clock;
  screen.service = params_.service;
  screen.onSuccess = [this, alive](JsonFormScope scope, std::optional<QString>,
                                   std::optional<QString> code, FlowEnd end) {
    if (alive.alive()) onSuccess(scope, std::move(code), end);
  };
  if (params_.removeUser) {
    screen.onRemoveUser = [this, alive] {
      if (alive.alive()) (void)runRemoveUser();
    };
  }
  screen.onSubsequentLogin = [onSubsequentLogin = params_.onSubsequentLogin] {
    if (onSubsequentLogin) onSubsequentLogin();
  };
  screen.onRemoveUserTap = params_.showEditUsersSheet;
  if (params_.scope == JsonFormScope::subsequentLogin) screen.userEmail = params_.userEmail;
  return screen;
}

AuthScreen::~AuthScreen() = default;

void AuthScreen::onSuccess(JsonFormScope scope, std::optional<QString> authCode, FlowEnd end) {
  if (authCode && !authCode->isEmpty()) {
    (void)runLogin(
        LoginParams{*authCode, params_.config.clientIds.forScope(scope), params_.tenantId});
    return;
  }
  // Only the server's own "the account is deleted" form removes the enrolled account here. Any
  // other end without a code (an error redirect such as access_denied, a redirect page without a
  // code) is a failed login: the engine would refuse the empty code, so it is not even asked.
  if (end == FlowEnd::accountDeleted && params_.removeUser) {
    (void)runRemoveUser();
    return;
  }
  loginFailed();
}

QCoro::Task<void> AuthScreen::runLogin(LoginParams params) {
  const platform::Liveness::Watch alive = liveness_.watch();
  auto login = params_.login;
  if (!login) co_return;
  auto task = login->call(std::move(params));
  const domain::UseCaseResult<User> result = co_await task;
  if (!alive.alive()) co_return;
  if (!result) {
    loginFailed();
    co_return;
  }
  if (params_.onLoggedIn) params_.onLoggedIn(*result);
}

void AuthScreen::loginFailed() {
  // The ended flow stays loading under the dialog and starts again only once the customer has
  // closed it: a server whose first page ends the flow without a code at once would otherwise
  // be asked again and again, and stack a dialog for every answer. One dialog at a time.
  if (failedDialog_ || params_.navigator == nullptr) return;
  framework::Navigator* navigator = params_.navigator;
  failedDialog_ = showIdpDialog(*navigator, QStringLiteral("Login Failed!"), QString(), {}, true);
  QObject::connect(navigator, &framework::Navigator::stackChanged, this, [this, navigator] {
    if (failedDialog_ && navigator->routeWidgets().contains(failedDialog_.data())) return;
    failedLoginClosed();
  });
}

void AuthScreen::failedLoginClosed() {
  if (params_.navigator != nullptr)
    QObject::disconnect(params_.navigator, &framework::Navigator::stackChanged, this, nullptr);
  failedDialog_.clear();
  screen_->driver().replaceWithFlowDetached(params_.scope);
}

QCoro::Task<void> AuthScreen::runRemoveUser() {
  const platform::Liveness::Watch alive = liveness_.watch();
  auto removeUser = params_.removeUser;
  if (!removeUser) co_return;
  auto task = removeUser->call(IdpRemoveUserParams{params_.userId, params_.tenantId});
  const domain::UseCaseResult<bool> result = co_await task;
  if (!alive.alive()) co_return;
  if (result && *result && params_.onUserRemoved) params_.onUserRemoved();
}

}  // namespace rododez::idp
