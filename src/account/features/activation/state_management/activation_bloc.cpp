#include "account/features/activation/state_management/activation_bloc.h"

namespace rododez::account::activation {

ActivationBloc::ActivationBloc(QObject* parent) : QObject(parent), Bloc(ActivationState{}) {}

QCoro::Task<void> ActivationBloc::handle(ActivationEvent event) {
  if (auto* username = std::get_if<UpdateUsernameEvent>(&event)) {
    _updateUsername(std::move(*username));
  } else if (auto* code = std::get_if<UpdateActivationCodeEvent>(&event)) {
    _updateActivationCode(std::move(*code));
  } else if (std::holds_alternative<ClearActivationCodeEvent>(event)) {
    _clearActivationCode();
  } else {
    _resetActivationCodeState();
  }
  co_return;
}

void ActivationBloc::_updateUsername(UpdateUsernameEvent event) {
  emitState(state().copyWith(std::move(event.username)));
}

void ActivationBloc::_updateActivationCode(UpdateActivationCodeEvent event) {
  emitState(state().copyWith(std::nullopt, std::move(event.activationCode)));
}

void ActivationBloc::_clearActivationCode() {
  emitState(state().copyWith(std::nullopt, QString(), true));
}

void ActivationBloc::_resetActivationCodeState() {
  emitState(state().copyWith(std::nullopt, std::nullopt, false));
}

}  // namespace rododez::account::activation
