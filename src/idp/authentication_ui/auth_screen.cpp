#include "idp/authentication_ui/auth_screen.h"

#include "idp/features/home/ui/idp_dialogs.h"

namespace rododez::idp {

AuthScreen::AuthScreen(Params params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("AuthScreen"));
  std::weak_ptr<int> alive = alive_;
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
  screen.onSuccess = [this, alive](JsonFormScope scope, std::optional<QString>, std::optional<QString> code) {
    if (!alive.expired()) onSuccess(scope, std::move(code));
  };
  if (params_.removeUser) {
    screen.onRemoveUser = [this, alive] {
      if (!alive.expired()) (void)runRemoveUser();
    };
  }
  screen.onSubsequentLogin = [onSubsequentLogin = params_.onSubsequentLogin] {
    if (onSubsequentLogin) onSubsequentLogin();
  };
  screen.onRemoveUserTap = params_.showEditUsersSheet;
  if (params_.scope == JsonFormScope::subsequentLogin) screen.userEmail = params_.userEmail;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  screen_ = new HeadlessV2Screen(std::move(screen));
  layout->addWidget(screen_);
}

AuthScreen::~AuthScreen() = default;

void AuthScreen::onSuccess(JsonFormScope scope, std::optional<QString> authCode) {
  // A flow that ends without a code (the account was deleted on the server) has nothing to hand
  // to the engine: an enrolled account goes, a new login starts over.
  if (!authCode || authCode->isEmpty()) {
    if (params_.removeUser) {
      (void)runRemoveUser();
    } else {
      screen_->driver().replaceWithFlowDetached(params_.scope);
    }
    return;
  }
  (void)runLogin(LoginParams{*authCode, params_.config.clientIds.forScope(scope), params_.tenantId});
}

QCoro::Task<void> AuthScreen::runLogin(LoginParams params) {
  std::weak_ptr<int> alive = alive_;
  auto login = params_.login;
  if (!login) co_return;
  auto task = login->call(std::move(params));
  const UseCaseResult<User> result = co_await task;
  if (alive.expired()) co_return;
  if (!result) {
    loginFailed();
    co_return;
  }
  if (params_.onLoggedIn) params_.onLoggedIn(*result);
}

void AuthScreen::loginFailed() {
  if (params_.navigator != nullptr) {
    showIdpDialog(*params_.navigator, QStringLiteral("Login Failed!"), QString(), {}, true);
  }
  // The ended flow would stay loading for good: start it again under the dialog.
  screen_->driver().replaceWithFlowDetached(params_.scope);
}

QCoro::Task<void> AuthScreen::runRemoveUser() {
  std::weak_ptr<int> alive = alive_;
  auto removeUser = params_.removeUser;
  if (!removeUser) co_return;
  auto task = removeUser->call(IdpRemoveUserParams{params_.userId, params_.tenantId});
  const UseCaseResult<bool> result = co_await task;
  if (alive.expired()) co_return;
  if (result && *result && params_.onUserRemoved) params_.onUserRemoved();
}

}  // namespace rododez::idp
