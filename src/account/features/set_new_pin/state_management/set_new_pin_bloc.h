#pragma once

#include "account/authentication/auth_types.h"
#include "account/authentication/use_cases.h"
#include "account/core/update_hand_over.h"
#include "bridge/domain/corvex_repo.h"
#include "bridge/model/sdk_init_response_model.h"
#include "framework/bloc/bloc.h"
#include "framework/bloc/watched_ptr.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include "bridge/cx_event_builder/pin_texts.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace rododez::shell {
class AppInitBloc;
class AppRouter;
class LoadingIndicatorBloc;
class PopupBloc;
class TimeOutBloc;
}  // namespace rododez::shell

namespace rododez::account {

namespace set_new_pin {

// Events of the set-new-PIN page (the change-PIN, login and dashboard screens have their own).
struct UpdateNewPinEvent {
  bridge::SecretList newPin;
};
struct UpdateConfirmPinEvent {
  bridge::SecretList confirmPin;
};
struct SetNewPinAndActivateEvent {
  QString username;
  QString activationCode;
  bridge::SecretList newPin;
};
struct ClearPinEvent {};
struct ResetPinStateEvent {};
using SetNewPinEvent = std::variant<UpdateNewPinEvent, UpdateConfirmPinEvent,
                                    SetNewPinAndActivateEvent, ClearPinEvent, ResetPinStateEvent>;

struct SetNewPinState {
  QString username;        // fixed for the page's life
  QString activationCode;  // fixed for the page's life
  bridge::SecretList newPin;
  bridge::SecretList confirmPin;
  // One-shot request to the page: empty both fields and put the focus into the first.
  bool clearPin = false;

  [[nodiscard]] SetNewPinState copyWith(
      std::optional<bridge::SecretList> newNewPin = std::nullopt,
      std::optional<bridge::SecretList> newConfirmPin = std::nullopt,
      std::optional<bool> newClearPin = std::nullopt) const {
    return {username, activationCode, newNewPin ? std::move(*newNewPin) : newPin,
            newConfirmPin ? std::move(*newConfirmPin) : confirmPin, newClearPin.value_or(clearPin)};
  }
  friend bool operator==(const SetNewPinState&, const SetNewPinState&) = default;
};

}  // namespace set_new_pin

// Checks the new PIN and activates the user, as the first user of the installation or as an
// additional one, then leads on to the success panel, the update flow or an error popup.
class SetNewPinBloc final
    : public QObject,
      public framework::Bloc<set_new_pin::SetNewPinEvent, set_new_pin::SetNewPinState> {
 public:
  struct Dependencies {
    shell::AppRouter* router = nullptr;
    // Watched, like the page context's: the activation's outcome may come after the window went.
    framework::WatchedPtr<shell::LoadingIndicatorBloc> loadingIndicatorBloc;
    framework::WatchedPtr<shell::PopupBloc> popupBloc;
    framework::WatchedPtr<shell::TimeOutBloc> timeOutBloc;
    // Routes again from the engine's users when the engine says the user is enrolled already.
    framework::WatchedPtr<shell::AppInitBloc> appInitBloc;
    std::shared_ptr<bridge::SdkHandlerRepo> repo;  // the cancel event
    std::shared_ptr<ActivateWithPinFlowCode> activateWithPinFlowCode;
    std::shared_ptr<ActivateMultiUserWithPinFlowCode> activateMultiUserWithPinFlowCode;
    // Where updateAvailable and updateNecessary go (the update prompt's entry, when it has one).
    std::function<void(ShowUpdatePopEvent)> showUpdatePop;
  };

  SetNewPinBloc(set_new_pin::SetNewPinState initial, bool isAddUserFlow, Dependencies dependencies,
                QObject* parent = nullptr);

  // The popup text for an activation the engine refused with `status`.
  [[nodiscard]] static QString activationErrorMessage(AuthStatusType status);

  // The idle time-out restarted after a successful activation.
  static constexpr std::chrono::seconds kIdleTimeout{600};

 protected:
  QCoro::Task<void> handle(set_new_pin::SetNewPinEvent event) override;
  // The activation is sent once; done once the engine enrolled the user, open again when the
  // emptied fields take the next attempt.
  [[nodiscard]] bool isSubmission(const set_new_pin::SetNewPinEvent& event) const override {
    return std::holds_alternative<set_new_pin::SetNewPinAndActivateEvent>(event);
  }
  [[nodiscard]] bool readyForAnotherAttempt(
      const set_new_pin::SetNewPinState& state) const override {
    return state.clearPin;
  }

 private:
  QCoro::Task<void> _setNewPinAndActivate(set_new_pin::SetNewPinAndActivateEvent event);
  // The status of the activation, or nothing when the engine gave no usable reply.
  QCoro::Task<std::optional<AuthStatusType>> activate(AuthUserIdentifier user,
                                                      QString activationCode, QString pin);
  void onActivated(const bridge::UserIdModel& user);
  void handOverUpdate(const bridge::UserIdModel& user, bool updateNecessary);
  void _showErrorPopup(const QString& message, const QString& title,
                       std::function<void()> onPressed);
  void _showLoadingIndicator();
  void _hideLoadingIndicator();
  void cancelEvent();
  [[nodiscard]] std::function<void()> navigateToAuthScreen(bool updateNecessary) const;
  // Where the OK of a refusal leads.
  [[nodiscard]] std::function<void()> afterRefusal(AuthStatusType status) const;
  // Back to the login screen (add-user flow) or to a fresh activation screen.
  static void navigateToAuthScreen(shell::AppRouter* router, bool isAddUserFlow,
                                   bool updateNecessary);

  bool isAddUserFlow_;
  Dependencies deps_;
};

// The tenant every activation uses: the first tenant of the first configured server.
QString activationTenantId();

}  // namespace rododez::account
