#include "account/features/set_new_pin/state_management/set_new_pin_bloc.h"

#include "account/core/services/validation_service.h"
#include "account/features/activation/activation_route.h"
#include "account/features/dashboard/dashboard_route.h"
#include "account/features/set_new_pin/ui/activation_success_page.h"
#include "config/app_version_config.h"
#include "config/feature_config.h"
#include "l10n/generated/l10n.h"
#include "l10n/message_format.h"
#include "platform/overloaded.h"
#include "shell/features/home/state_management/app_init_bloc.h"
#include "shell/features/loading_indicator/state_management/loading_indicator_bloc.h"
#include "shell/features/popup/state_management/popup_bloc.h"
#include "shell/features/time_out/time_out_bloc.h"
#include "shell/route/app_router.h"

namespace rododez::account {

namespace {

QString versionNotApproved() {
  const auto& version = config::AppVersionConfig::instance();
  // Without a Windows minor version or application name there is no version to name.
  if (!version.windowsMinorVersion || !version.windowsAppName) {
    return l10n::S::current().loginError_errorOccurredContactSupport();
  }
  const QString text = QStringLiteral("%1.%2.%3")
                           .arg(version.majorVersion)
                           .arg(*version.windowsMinorVersion)
                           .arg(version.buildNumber);
  return l10n::versionNotApprovedText(text, *version.windowsAppName);
}

}  // namespace

QString activationTenantId() {
  const auto& servers = config::FeatureConfig::instance().servers;
  if (servers.isEmpty() || servers.front().tenants.isEmpty()) return QString();
  return servers.front().tenants.front();
}

SetNewPinBloc::SetNewPinBloc(set_new_pin::SetNewPinState initial, bool isAddUserFlow,
                             Dependencies dependencies, QObject* parent)
    : QObject(parent),
      Bloc(std::move(initial)),
      isAddUserFlow_(isAddUserFlow),
      deps_(std::move(dependencies)) {}

QCoro::Task<void> SetNewPinBloc::handle(set_new_pin::SetNewPinEvent event) {
  auto handling = std::visit(
      platform::Overloaded{
          [this](set_new_pin::UpdateNewPinEvent& newPin) {
            emitState(state().copyWith(std::move(newPin.newPin)));
            return platform::finishedTask();
          },
          [this](set_new_pin::UpdateConfirmPinEvent& confirmPin) {
            emitState(state().copyWith(std::nullopt, std::move(confirmPin.confirmPin)));
            return platform::finishedTask();
          },
          [this](set_new_pin::SetNewPinAndActivateEvent& activate) {
            return _setNewPinAndActivate(std::move(activate));
          },
          [this](const set_new_pin::ClearPinEvent&) {
            emitState(state().copyWith(bridge::SecretList(), bridge::SecretList(), true));
            return platform::finishedTask();
          },
          [this](const set_new_pin::ResetPinStateEvent&) {
            emitState(state().copyWith(std::nullopt, std::nullopt, false));
            return platform::finishedTask();
          },
      },
      event);
  co_await handling;
}

QString SetNewPinBloc::activationErrorMessage(AuthStatusType status) {
  const l10n::S& s = l10n::S::current();
  switch (status) {
    case AuthStatusType::appRegistered: return s.activationMessages_msgAppRegistrationSuccess();
    case AuthStatusType::unknownVersion: return versionNotApproved();
    case AuthStatusType::unknownClientType: return s.loginError_errorUnknownClientType();
    case AuthStatusType::wrongCredentials: return s.activationMessages_errorInvalidActivationCode();
    case AuthStatusType::activationCodeExpired:
      return s.activationMessages_errorActivationCodeExpired();
    case AuthStatusType::lockedCertificate: return s.loginError_errorCertificateLocked();
    case AuthStatusType::lockedUser: return s.loginError_errorUserLocked();
    case AuthStatusType::invalidParameter:
      return s.activationMessages_errorIncorrectUseridOrActivationCode();
    case AuthStatusType::invalidUserId: return s.activationMessages_errorIncorrectUserId();
    case AuthStatusType::userIdAlreadyExists:
      return s.activationMessages_errorUserAlreadyRegistered();
    case AuthStatusType::temporaryLocked: return s.loginError_errorAppDisabledContactSupport();
    case AuthStatusType::notReachable: return s.loginError_errorConnectionNotEstablished();
    case AuthStatusType::uninitialized: return s.loginError_errorAppUninitialized();
    // The same text as a locked user, not the general one.
    case AuthStatusType::failed: return s.loginError_errorUserLocked();
    default: return s.loginError_errorOccurredContactSupport();
  }
}

QCoro::Task<void> SetNewPinBloc::_setNewPinAndActivate(
    set_new_pin::SetNewPinAndActivateEvent event) {
  const l10n::S& s = l10n::S::current();
  if (!ValidationService::isPinEqual(state().newPin.characters(),
                                     state().confirmPin.characters())) {
    _showErrorPopup(s.createNewPinScreen_createPinErrorPinMatchMessage(),
                    s.createNewPinScreen_createPinErrorPinMatchTitle(), {});
    co_return;
  }
  if (!ValidationService::isValidPin(state().newPin.characters())) {
    _showErrorPopup(s.createNewPinScreen_createPinErrorWeakPinMessage(),
                    s.createNewPinScreen_createPinErrorWeakPinTitle(), {});
    co_return;
  }
  _showLoadingIndicator();

  const AuthUserIdentifier identifier{activationTenantId(), event.username};
  const bridge::UserIdModel user{identifier.userId, identifier.tenantId};
  // The joined PIN moves down to the engine's request, which overwrites it once sent.
  QString pin = event.newPin.characters().join(QString());
  event.newPin.clear();
  // The page (and this state machine) may be gone when the reply comes, for instance after the
  // network watch restarted the engine; then nothing is left to do.
  const platform::Liveness::Watch alive = watch();
  auto activation = activate(identifier, std::move(event.activationCode), std::move(pin));
  const std::optional<AuthStatusType> status = co_await activation;
  if (!alive || isClosed()) co_return;

  if (!status) {
    cancelEvent();
    _hideLoadingIndicator();
    _showErrorPopup(s.activationMessages_somethingWentWrongRestart(),
                    s.activationMessages_labelError(), navigateToAuthScreen(false));
  } else if (*status == AuthStatusType::ok) {
    submission_.done();
    onActivated(user);
  } else if (*status == AuthStatusType::updateAvailable ||
             *status == AuthStatusType::updateNecessary) {
    submission_.done();
    handOverUpdate(user, *status == AuthStatusType::updateNecessary);
  } else if (*status == AuthStatusType::notReachable) {
    // The network watch tells a lost connection (and restarts the engine from its popup); a
    // popup of this page would stack a second one. The indicator still goes: no connection-loss
    // notice may follow, and it would then block the page for good.
    cancelEvent();
    _hideLoadingIndicator();
    submission_.reopen();
  } else {
    cancelEvent();
    _hideLoadingIndicator();
    _showErrorPopup(activationErrorMessage(*status), s.activationMessages_titleActivationFailed(),
                    afterRefusal(*status));
  }
}

QCoro::Task<std::optional<AuthStatusType>> SetNewPinBloc::activate(AuthUserIdentifier user,
                                                                   QString activationCode,
                                                                   QString pin) {
  if (isAddUserFlow_) {
    if (!deps_.activateMultiUserWithPinFlowCode) co_return std::nullopt;
    auto call = deps_.activateMultiUserWithPinFlowCode->call(ActivateMultiUserWithPinFlowCodeParams{
        std::move(user), std::move(activationCode), std::move(pin), true});
    const auto result = co_await call;
    if (!result.has_value()) co_return std::nullopt;
    co_return result->status;
  }
  if (!deps_.activateWithPinFlowCode) co_return std::nullopt;
  auto call = deps_.activateWithPinFlowCode->call(ActivateWithPinFlowCodeParams{
      std::move(user), std::move(activationCode), std::move(pin), true});
  const auto result = co_await call;
  if (!result.has_value()) co_return std::nullopt;
  co_return result->status;
}

void SetNewPinBloc::onActivated(const bridge::UserIdModel& user) {
  // Closed through the loading state machine rather than by popping the top route, so that its
  // state follows and the next activation's indicator is shown again.
  _hideLoadingIndicator();
  // A fresh count. (A StopTimerIfActive here would queue its stop behind the start, which then
  // fails on the running timer and is stopped after.)
  if (deps_.timeOutBloc != nullptr) deps_.timeOutBloc->add(shell::StartFreshTimer{kIdleTimeout});
  shell::AppRouter* router = deps_.router;
  if (router == nullptr || router->navigator() == nullptr) return;
  ActivationSuccessRoute::show(*router->navigator(), [router, user] {
    router->replaceAll({DashboardRoute(DashboardRouteArgs{user})});
  });
}

void SetNewPinBloc::handOverUpdate(const bridge::UserIdModel& user, bool updateNecessary) {
  std::shared_ptr<bridge::SdkHandlerRepo> repo = deps_.repo;
  auto navigate = [router = deps_.router, addUser = isAddUserFlow_](bool necessary) {
    SetNewPinBloc::navigateToAuthScreen(router, addUser, necessary);
  };
  ShowUpdatePopEvent event;
  event.updateNecessary = updateNecessary;
  event.userIdModel = user;
  event.fromActivation = true;
  event.onClose = [this, alive = watch(), repo, navigate](bool necessary) {
    if (repo) (void)repo->cancelEvent();
    if (alive) add(set_new_pin::ClearPinEvent{});
    navigate(necessary);
  };
  if (deps_.showUpdatePop) {
    // The update prompt takes the loading indicator over.
    deps_.showUpdatePop(std::move(event));
  } else {
    // Without an update prompt the prompt counts as closed at once.
    _hideLoadingIndicator();
    event.onClose(updateNecessary);
  }
}

void SetNewPinBloc::_showErrorPopup(const QString& message, const QString& title,
                                    std::function<void()> onPressed) {
  add(set_new_pin::ClearPinEvent{});
  if (deps_.popupBloc != nullptr) {
    deps_.popupBloc->add(shell::ShowSingleButtonPopupEvent{title, message, std::move(onPressed)});
  }
}

void SetNewPinBloc::_showLoadingIndicator() {
  if (deps_.loadingIndicatorBloc == nullptr) return;
  const l10n::S& s = l10n::S::current();
  deps_.loadingIndicatorBloc->add(shell::ShowLoadingIndicatorEvent{
      s.activationScreen_labelActivation(), s.loadingStatus_labelInProgress()});
}

void SetNewPinBloc::_hideLoadingIndicator() {
  if (deps_.loadingIndicatorBloc != nullptr)
    deps_.loadingIndicatorBloc->add(shell::HideLoadingIndicatorEvent{});
}

void SetNewPinBloc::cancelEvent() {
  if (deps_.repo) (void)deps_.repo->cancelEvent();
}

std::function<void()> SetNewPinBloc::navigateToAuthScreen(bool updateNecessary) const {
  return [router = deps_.router, addUser = isAddUserFlow_, updateNecessary] {
    navigateToAuthScreen(router, addUser, updateNecessary);
  };
}

std::function<void()> SetNewPinBloc::afterRefusal(AuthStatusType status) const {
  // A first enrolment assumed nobody was enrolled, and a fresh activation screen would go on
  // assuming it. The engine saying the user is enrolled already proves otherwise (an earlier
  // activation of theirs went through, its answer lost or this one sent after it): the program
  // asks the engine again which users it holds and routes from there, to their login. The
  // add-user flow returns to its login screen, which lists them already.
  if (status == AuthStatusType::userIdAlreadyExists && !isAddUserFlow_ &&
      deps_.appInitBloc != nullptr) {
    return [appInit = deps_.appInitBloc] {
      if (appInit != nullptr) appInit->add(shell::RestartAppSdk{});
    };
  }
  return navigateToAuthScreen(false);
}

void SetNewPinBloc::navigateToAuthScreen(shell::AppRouter* router, bool isAddUserFlow,
                                         bool updateNecessary) {
  if (router == nullptr) return;
  if (isAddUserFlow) {
    router->popUntilRouteWithName(QStringLiteral("LoginRoute"));
  } else {
    ActivationRouteArgs args;
    args.showUpdateNecessaryWarning = updateNecessary;
    router->replaceAll({ActivationRoute(std::move(args))});
  }
}

}  // namespace rododez::account
