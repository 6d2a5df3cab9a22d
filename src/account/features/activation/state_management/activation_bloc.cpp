/*
 * Turns the activation screen's events into new states, each a copy of the current one with only
 * the affected fields replaced. Nothing is awaited, so an event is finished within its `handle`
 * call.
 */
#include "account/features/activation/state_management/activation_bloc.h"

#include "platform/overloaded.h"

namespace rododez::account {

ActivationBloc::ActivationBloc(QObject* parent)
    : QObject(parent), Bloc(activation::ActivationState{}) {}

QCoro::Task<void> ActivationBloc::handle(activation::ActivationEvent event) {
  std::visit(
      platform::Overloaded{
          [this](activation::UpdateUsernameEvent& username) {
            _updateUsername(std::move(username));
          },
          [this](activation::UpdateActivationCodeEvent& code) {
            _updateActivationCode(std::move(code));
          },
          [this](const activation::ClearActivationCodeEvent&) { _clearActivationCode(); },
          [this](const activation::ResetActivationCodeStateEvent&) { _resetActivationCodeState(); },
      },
      event);
  co_return;
}

void ActivationBloc::_updateUsername(activation::UpdateUsernameEvent event) {
  emitState(state().copyWith(std::move(event.username)));
}

void ActivationBloc::_updateActivationCode(activation::UpdateActivationCodeEvent event) {
  emitState(state().copyWith(std::nullopt, std::move(event.activationCode)));
}

void ActivationBloc::_clearActivationCode() {
  // The empty text must be passed explicitly, since `nullopt` keeps the old value: user name
  // "ANNA" with code "123" becomes "ANNA" with an empty code and the flag set.
  emitState(state().copyWith(std::nullopt, QString(), true));
}

void ActivationBloc::_resetActivationCodeState() {
  emitState(state().copyWith(std::nullopt, std::nullopt, false));
}

}  // namespace rododez::account
