#pragma once

#include "account/authentication/use_cases.h"
#include "account/core/page_context.h"
#include "bridge/cx_event_builder/pin_texts.h"
#include "framework/bloc/bloc.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <variant>

namespace rododez::account {

// The change-PIN screen's events and state.
namespace change_pin {

struct UpdateCurrentPinEvent {
  bridge::SecretList pin;
};
struct UpdateNewPinEvent {
  bridge::SecretList pin;
};
struct UpdateConfirmPinEvent {
  bridge::SecretList pin;
};
struct ChangeUserPinEvent {
  bridge::SecretList currentPin;
  bridge::SecretList newPin;
};
struct ClearPinEvent {};
struct ResetPinStateEvent {};
using ChangePinEvent = std::variant<UpdateCurrentPinEvent, UpdateNewPinEvent, UpdateConfirmPinEvent,
                                    ChangeUserPinEvent, ClearPinEvent, ResetPinStateEvent>;

struct ChangePinState {
  bridge::SecretList currentPin;
  bridge::SecretList newPin;
  bridge::SecretList confirmPin;
  bool clearPin = false;
  friend bool operator==(const ChangePinState&, const ChangePinState&) = default;
};

}  // namespace change_pin

// Checks the new PIN against the PIN rules and has the engine replace the logged-in user's PIN.
class ChangePinBloc final
    : public QObject,
      public framework::Bloc<change_pin::ChangePinEvent, change_pin::ChangePinState> {
  Q_OBJECT

 public:
  ChangePinBloc(PageContext context, std::shared_ptr<ChangePin> changePin,
                QObject* parent = nullptr);
  ~ChangePinBloc() override;

  // The popup title and message for a change the engine answered.
  static QString popupTitle(const ChangePinResultEntity& result);
  static QString popupMessage(const ChangePinResultEntity& result);

 protected:
  QCoro::Task<void> handle(change_pin::ChangePinEvent event) override;
  // The change is sent once; done once the engine carried it out, open again when the emptied
  // fields take the next attempt.
  [[nodiscard]] bool isSubmission(const change_pin::ChangePinEvent& event) const override {
    return std::holds_alternative<change_pin::ChangeUserPinEvent>(event);
  }
  [[nodiscard]] bool readyForAnotherAttempt(
      const change_pin::ChangePinState& state) const override {
    return state.clearPin;
  }

 private:
  QCoro::Task<void> changeUserPin(change_pin::ChangeUserPinEvent event);
  void showErrorPopup(const QString& message, const QString& title);

  PageContext context_;
  std::shared_ptr<ChangePin> changePin_;
};

}  // namespace rododez::account
