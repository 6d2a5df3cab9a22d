#include "account/features/activation/state_management/activation_bloc.h"

#include "platform/overloaded.h"

namespace rododez::account {

using namespace activation;

ActivationBloc::ActivationBloc(QObject* parent) : QObject(parent), Bloc(ActivationState{}) {}

QCoro::Task<void> ActivationBloc::handle(ActivationEvent event) {
  std::visit(
      platform::Overloaded{
          [this](UpdateUsernameEvent& username) { _updateUsername(std::move(username)); },
          [this](UpdateActivationCodeEvent& code) { _updateActivationCode(std::move(code)); },
          [this](const ClearActivationCodeEvent&) { _clearActivationCode(); },
          [this](const ResetActivationCodeStateEvent&) { _resetActivationCodeState(); },
      },
      event);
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

}  // namespace rododez::account
