#include "account/features/dashboard/state_management/dashboard_bloc.h"

#include <exception>

#include "account/features/activation/activation_route.h"
#include "account/features/dashboard/dashboard_route.h"
#include "l10n/generated/l10n.h"
#include "platform/overloaded.h"

namespace rododez::account {

namespace {

// Where a logout the engine carried out leads: the login list of the users still enrolled (most
// recent first, as the use case gives them), or the activation screen when none is left.
void routeAfterLogout(shell::AppRouter* router, const LogoutResultEntity& result) {
  if (router == nullptr) return;
  if (result.userList.isEmpty()) {
    router->replaceAll({ActivationRoute()});
    return;
  }
  QList<shell::UserDetailsPtr> users;
  for (const AuthUserIdentifier& user : result.userList) {
    users.append(std::make_shared<const shell::UserDetails>(
        shell::UserDetails{user.userId, user.tenantId, QString()}));
  }
  router->replaceAll({shell::LoginRoute(shell::LoginRouteArgs{users})});
}

}  // namespace

DashboardBloc::DashboardBloc(QString userId, Dependencies dependencies)
    : Bloc<dashboard::DashboardEvent, dashboard::DashboardState>(
          dashboard::DashboardState{{}, false, std::move(userId)}),
      deps_(std::move(dependencies)) {
  if (!deps_.appVersionConfig) {
    deps_.appVersionConfig = []() -> const config::AppVersionConfig& {
      return config::AppVersionConfig::instance();
    };
  }
}

std::optional<AuthAppVersionConfig> DashboardBloc::logoutVersion(
    const config::AppVersionConfig& config) {
  if (!config.windowsAppName || !config.windowsMinorVersion) return std::nullopt;
  return AuthAppVersionConfig{.appName = *config.windowsAppName,
                              .locale = config.locale,
                              .majorVersion = config.majorVersion,
                              .minorVersion = *config.windowsMinorVersion,
                              .buildNumber = config.buildNumber};
}

QCoro::Task<void> DashboardBloc::handle(dashboard::DashboardEvent event) {
  auto handling = std::visit(platform::Overloaded{
                                 [this](const dashboard::UpdatePinEvent& update) {
                                   dashboard::DashboardState next = state();
                                   next.pin = update.code;
                                   emitState(next);
                                   return platform::finishedTask();
                                 },
                                 [this](const dashboard::ClearPinEvent&) {
                                   dashboard::DashboardState next = state();
                                   next.clearPin = true;
                                   next.pin.clear();
                                   emitState(next);
                                   return platform::finishedTask();
                                 },
                                 [this](const dashboard::ResetPinStateEvent&) {
                                   dashboard::DashboardState next = state();
                                   next.clearPin = false;
                                   emitState(next);
                                   return platform::finishedTask();
                                 },
                                 [this](const dashboard::SendLoginTransactionEvent& send) {
                                   return sendLoginTransaction(send.transactionNumber);
                                 },
                                 [this](const dashboard::LogoutEvent&) { return logoutUser(); },
                             },
                             event);
  co_await handling;
}

void DashboardBloc::showError(const QString& message) {
  deps_.popup->add(shell::ShowSingleButtonPopupEvent{
      l10n::S::current().activationMessages_labelError(), message, {}});
}

QCoro::Task<void> DashboardBloc::sendLoginTransaction(QString number) {
  const l10n::S& s = l10n::S::current();
  deps_.loadingIndicator->add(
      shell::ShowLoadingIndicatorEvent{s.transactionSupportScreen_dialogProgessTextTransactionId(),
                                       s.loadingStatus_labelInProgress()});
  bool accepted = false;
  // The page owns this state machine: an engine restart or the idle time-out that replaces the
  // route stack meanwhile ends both, and whatever replaced them owns the screen now.
  const platform::Liveness::Watch alive = watch();
  try {
    auto task = deps_.authRepository->sendLoginTransaction(number);
    accepted = co_await task;
  } catch (const std::exception&) {
    // An engine failure counts as a refusal: the loading indicator must not stay up.
    accepted = false;
  }
  if (!alive) co_return;
  add(dashboard::ClearPinEvent{});
  deps_.loadingIndicator->add(shell::HideLoadingIndicatorEvent{});
  if (accepted) {
    deps_.router->push(SendTransactionStatusRoute(SendTransactionStatusRouteArgs{
        QStringLiteral("assets/commons/success_icon.svg"),
        l10n::S::current().transactionSupportScreen_msgTransactionIdSentSuccess(), this}));
  } else {
    showError(l10n::S::current().transactionSupportScreen_msgWrongTransactionId());
  }
}

QCoro::Task<void> DashboardBloc::logoutUser() {
  const l10n::S& s = l10n::S::current();
  deps_.loadingIndicator->add(shell::ShowLoadingIndicatorEvent{s.settingsScreen_settingsLogout(),
                                                               s.loadingStatus_labelInProgress()});
  std::optional<LogoutResultEntity> result;
  // The router outlives the pages; this state machine may not outlive the wait.
  shell::AppRouter* const router = deps_.router;
  const platform::Liveness::Watch alive = watch();
  if (const auto version = logoutVersion(deps_.appVersionConfig())) {
    try {
      auto task = deps_.logout->call(LogoutParams{*version});
      auto outcome = co_await task;
      if (outcome.has_value()) result = *outcome;
    } catch (const std::exception&) {
      result.reset();
    }
  }
  const bool loggedOut = result && result->status == AuthStatusType::ok;
  if (!alive) {
    // The page went while the engine restarted: its own login prompt after the restart, or
    // another restart, replaced the stack. A logout the engine carried out still ends on its
    // list, most recent user first, whichever came first; a failed one leaves the screen that
    // replaced the dashboard alone.
    if (loggedOut) routeAfterLogout(router, *result);
    co_return;
  }
  if (!loggedOut) {
    if (deps_.repo) (void)deps_.repo->cancelEvent();
    deps_.loadingIndicator->add(shell::HideLoadingIndicatorEvent{});
    showError(l10n::S::current().activationMessages_somethingWentWrongRestart());
    // The dashboard stays: its logout takes another attempt.
    submission_.reopen();
    co_return;
  }
  submission_.done();
  deps_.loadingIndicator->add(shell::HideLoadingIndicatorEvent{});
  routeAfterLogout(router, *result);
}

}  // namespace rododez::account
