#include "account/features/login/state_management/login_bloc.h"

#include "account/features/dashboard/dashboard_route.h"
#include "config/app_version_config.h"
#include "l10n/generated/l10n.h"
#include "l10n/message_format.h"
#include "platform/overloaded.h"

#include <utility>

namespace rododez::account {
namespace {

bool loginRouteOnStack(const shell::AppRouter* router) {
  return router != nullptr && router->stackNames().contains(QStringLiteral("LoginRoute"));
}

// What the outcome handling after the await reaches, as copies: the screen, and with it this
// state machine, may be gone by then; `bloc` is used only while `alive`. So may the window with
// the root view's state machines, which the context's watched pointers tell.
struct LoginOutcomeTargets {
  PageContext context;
  LoginBloc* bloc;
  platform::Liveness::Watch alive;

  void cancel() const {
    if (context.repo) (void)context.repo->cancelEvent();
  }
  void hideLoading() const {
    if (context.loadingIndicatorBloc != nullptr) {
      context.loadingIndicatorBloc->add(shell::HideLoadingIndicatorEvent{});
    }
  }
  // A popup whose OK empties the PIN field and, when asked, restarts the engine.
  void popup(QString title, QString message, bool restart) const {
    if (context.popupBloc == nullptr) return;
    framework::WatchedPtr<shell::AppInitBloc> appInit = context.appInitBloc;
    context.popupBloc->add(shell::ShowSingleButtonPopupEvent{
        std::move(title), std::move(message), [target = bloc, alive = alive, appInit, restart] {
          if (alive) target->add(login::ClearPinEvent{false});
          if (restart && appInit != nullptr) appInit->add(shell::RestartAppSdk{});
        }});
  }
};

}  // namespace

LoginBloc::LoginBloc(PageContext context, std::shared_ptr<LoginWithPin> loginWithPin,
                     QList<shell::UserDetailsPtr> usersList, QObject* parent)
    : QObject(parent),
      Bloc(login::LoginState{
          usersList,
          usersList.isEmpty() || !usersList.front() ? shell::UserDetails{} : *usersList.front(),
          {},
          false,
          false}),
      context_(std::move(context)),
      loginWithPin_(std::move(loginWithPin)) {}

LoginBloc::~LoginBloc() { close(); }

QCoro::Task<void> LoginBloc::handle(login::LoginBlocEvent event) {
  auto handling = std::visit(
      platform::Overloaded{
          [this](const login::UpdateUsernameEvent& username) {
            login::LoginState next = state();
            next.selectedUser = shell::UserDetails{username.userId, username.tenantId, QString()};
            emitState(std::move(next));
            return platform::finishedTask();
          },
          [this](const login::UpdatePinEvent& pin) {
            login::LoginState next = state();
            next.safePin = pin.pin;
            emitState(std::move(next));
            return platform::finishedTask();
          },
          [this](login::LoginWithPinEvent& login) {
            return loginWithPin(std::move(login.pin), std::move(login.user));
          },
          [this](const login::ClearPinEvent& clear) {
            login::LoginState next = state();
            next.clearPin = true;
            next.safePin.clear();
            next.updateNecessary = clear.updateNecessary;
            emitState(std::move(next));
            return platform::finishedTask();
          },
          [this](const login::ResetPinStateEvent&) {
            login::LoginState next = state();
            next.clearPin = false;
            emitState(std::move(next));
            return platform::finishedTask();
          },
          [this](login::UpdateUserListEvent& list) {
            updateUserList(std::move(list.users));
            return platform::finishedTask();
          },
      },
      event);
  co_await handling;
}

void LoginBloc::updateUserList(QList<shell::UserDetailsPtr> users) {
  if (users.isEmpty()) {
    // Nobody is enrolled any more.
    if (context_.router != nullptr) context_.router->replaceAll({shell::WelcomeRoute()});
    return;
  }
  const shell::UserDetailsPtr first = users.front();
  login::LoginState next = state();
  next.usersList = std::move(users);
  emitState(std::move(next));
  if (first) add(login::UpdateUsernameEvent{first->userId, first->tenantId});
}

QCoro::Task<void> LoginBloc::loginWithPin(bridge::SecretList pin, shell::UserDetails user) {
  const l10n::S& s = l10n::S::current();
  if (context_.loadingIndicatorBloc != nullptr) {
    context_.loadingIndicatorBloc->add(shell::ShowLoadingIndicatorEvent{
        s.loginScreen_loaderLabel(), s.loadingStatus_labelInProgress()});
  }
  const LoginOutcomeTargets targets{context_, this, watch()};
  const std::shared_ptr<LoginWithPin> useCase = loginWithPin_;

  // The engine gets a view of the characters; they are overwritten when `pin` goes, with the
  // answer.
  auto task = useCase->call(
      LoginWithPinParams{AuthUserIdentifier{user.tenantId, user.userId}, pin.characters()});
  const LoginWithPin::Result result = co_await task;
  pin.clear();
  const l10n::S& texts = l10n::S::current();

  if (!result.has_value() && result.error().cancelled()) {
    // The engine restarted while it waited: the restarted engine has no login to cancel, and
    // whoever restarted it shows what comes next. A screen that stays gets its PIN field back
    // empty, so the next PIN is not typed after the old one.
    if (targets.alive && !targets.bloc->isClosed() && loginRouteOnStack(targets.context.router)) {
      targets.bloc->add(login::ClearPinEvent{targets.bloc->state().updateNecessary});
    }
    co_return;
  }
  if (!result.has_value()) {
    // No usable reply: told even when the screen has gone, since only a restart recovers.
    targets.cancel();
    targets.hideLoading();
    targets.popup(texts.activationMessages_labelError(),
                  texts.activationMessages_somethingWentWrongRestart(), true);
    co_return;
  }
  // A result for a login screen that has gone (or was replaced) changes nothing.
  if (!targets.alive || targets.bloc->isClosed() || !loginRouteOnStack(targets.context.router)) {
    co_return;
  }

  const LoginResultEntity& entity = *result;
  switch (entity.status) {
    case AuthStatusType::ok: {
      targets.bloc->submission_.done();
      targets.hideLoading();
      const shell::UserDetails selected = targets.bloc->state().selectedUser;
      targets.context.router->replaceAll({DashboardRoute(
          DashboardRouteArgs{bridge::UserIdModel{selected.userId, selected.tenantId}})});
      break;
    }
    case AuthStatusType::updateAvailable:
    case AuthStatusType::updateNecessary: {
      const bool necessary = entity.status == AuthStatusType::updateNecessary;
      ShowUpdatePopEvent pop{necessary, bridge::UserIdModel{user.userId, user.tenantId},
                             [target = targets.bloc, alive = targets.alive](bool updateNecessary) {
                               if (alive) target->add(login::ClearPinEvent{updateNecessary});
                             },
                             false};
      const auto& handOver = targets.context.updateHandOver;
      if (handOver && handOver->showUpdatePop) {
        handOver->showUpdatePop(std::move(pop));
      } else {
        // No update prompt to hand over to: the prompt closes at once.
        targets.hideLoading();
        pop.onClose(necessary);
      }
      break;
    }
    case AuthStatusType::notReachable:
      // The network watch tells a lost connection (and restarts the engine from its popup); a
      // popup of this screen would stack a second one. The indicator still goes: no
      // connection-loss notice may follow, and it would then stay up for good.
      targets.cancel();
      targets.hideLoading();
      // The screen stays as it was, the PIN still typed: a press is a new attempt.
      targets.bloc->submission_.reopen();
      break;
    default: {
      targets.cancel();
      targets.hideLoading();
      const bool restart = entity.status == AuthStatusType::failed ||
                           entity.status == AuthStatusType::unknownCertificate;
      targets.popup(texts.loginError_errorTitleLoginFailed(), loginErrorMessage(entity), restart);
      break;
    }
  }
}

QString LoginBloc::versionText() {
  const config::AppVersionConfig& version = config::AppVersionConfig::instance();
  // Configurations without a Windows minor version use the common minor version.
  return QStringLiteral("%1.%2.%3")
      .arg(version.majorVersion)
      .arg(version.windowsMinorVersion.value_or(version.minorVersion))
      .arg(version.buildNumber);
}

QString LoginBloc::loginErrorMessage(const LoginResultEntity& result) {
  const l10n::S& s = l10n::S::current();
  const int r = result.retryCounter;
  const int d = result.retryDelay;
  switch (result.status) {
    case AuthStatusType::temporaryLocked: return l10n::loginLockedText(r, d);
    case AuthStatusType::unknownCertificate: return s.loginError_errorLoginUnknownCertificate();
    case AuthStatusType::invalidPin:
      return l10n::attemptsLeftText(l10n::AttemptsFailure::invalidPin, r);
    case AuthStatusType::invalidUserId:
      return l10n::attemptsLeftText(l10n::AttemptsFailure::invalidUserId, r);
    case AuthStatusType::wrongCredentials:
    case AuthStatusType::invalidParameter:
      return l10n::attemptsLeftText(l10n::AttemptsFailure::wrongCredentials, r);
    case AuthStatusType::notReachable: return s.loginError_errorConnectionNotEstablished();
    case AuthStatusType::uninitialized: return s.loginError_errorAppUninitialized();
    case AuthStatusType::lockedUser: return s.loginError_errorUserLocked();
    case AuthStatusType::lockedCertificate: return s.loginError_errorCertificateLocked();
    case AuthStatusType::appRegistered: return s.activationMessages_msgAppRegistrationSuccess();
    case AuthStatusType::unknownClientType: return s.loginError_errorUnknownClientType();
    case AuthStatusType::unknownVersion: {
      const config::AppVersionConfig& version = config::AppVersionConfig::instance();
      return l10n::versionNotApprovedText(versionText(),
                                          version.windowsAppName.value_or(version.appName));
    }
    default: return s.loginError_errorOccurredContactSupport();
  }
}

}  // namespace rododez::account
