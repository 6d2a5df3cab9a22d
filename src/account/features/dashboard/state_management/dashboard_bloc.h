#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <variant>

#include "account/authentication/auth_repository.h"
#include "account/authentication/use_cases.h"
#include "bridge/domain/corvex_repo.h"
#include "config/app_version_config.h"
#include "framework/bloc/bloc.h"
#include "shell/features/loading_indicator/state_management/loading_indicator_bloc.h"
#include "shell/features/popup/state_management/popup_bloc.h"
#include "shell/route/app_router.h"

namespace rododez::account {

namespace dashboard {

// The dashboard's own events (other screens have events of the same names).
struct UpdatePinEvent {
  QString code;
};
struct ClearPinEvent {};
struct ResetPinStateEvent {};
struct SendLoginTransactionEvent {
  QString transactionNumber;
};
struct LogoutEvent {};

using DashboardEvent = std::variant<UpdatePinEvent, ClearPinEvent, ResetPinStateEvent,
                                    SendLoginTransactionEvent, LogoutEvent>;

struct DashboardState {
  QString pin;            // the login transaction number as typed or pasted
  bool clearPin = false;  // asks the page to empty and refocus the code field
  QString userId;         // the logged-in user, shown in the header

  friend bool operator==(const DashboardState&, const DashboardState&) = default;
};

}  // namespace dashboard

// The dashboard's state machine: the login transaction number and the logout. It is a QObject so
// that the settings and the status page can be handed it through their route records.
class DashboardBloc : public QObject,
                      public framework::Bloc<dashboard::DashboardEvent, dashboard::DashboardState> {
  Q_OBJECT

 public:
  struct Dependencies {
    std::shared_ptr<Logout> logout;
    std::shared_ptr<AuthRepository> authRepository;
    std::shared_ptr<bridge::SdkHandlerRepo> repo;  // the cancel after a failed logout
    shell::AppRouter* router = nullptr;
    shell::LoadingIndicatorBloc* loadingIndicator = nullptr;
    shell::PopupBloc* popup = nullptr;
    // The version values of the logout; absent: "vokas_config.json" as read at start-up.
    std::function<const config::AppVersionConfig&()> appVersionConfig;
  };

  DashboardBloc(QString userId, Dependencies dependencies);

  // The logout's version values; none when the configuration lacks the Windows name or minor
  // version.
  [[nodiscard]] static std::optional<AuthAppVersionConfig> logoutVersion(
      const config::AppVersionConfig& config);

 protected:
  QCoro::Task<void> handle(dashboard::DashboardEvent event) override;
  // A transaction number or a logout, one at a time: the number's emptied field takes the next
  // one; a logout the engine carried out leaves the dashboard.
  [[nodiscard]] bool isSubmission(const dashboard::DashboardEvent& event) const override {
    return std::holds_alternative<dashboard::SendLoginTransactionEvent>(event) ||
           std::holds_alternative<dashboard::LogoutEvent>(event);
  }
  [[nodiscard]] bool readyForAnotherAttempt(const dashboard::DashboardState& state) const override {
    return state.clearPin;
  }

 private:
  QCoro::Task<void> sendLoginTransaction(QString number);
  QCoro::Task<void> logoutUser();
  void showError(const QString& message);

  Dependencies deps_;
};

}  // namespace rododez::account
