/*
 * Turns each popup event into the state of the same button count, moving its texts and callbacks
 * across and adding a fresh serial. The callbacks are only carried along, never run here. Since
 * states compare by serial, two identical requests still give two different states.
 */
#include "shell/features/popup/state_management/popup_bloc.h"

#include "platform/overloaded.h"

namespace rododez::shell {

PopupBloc::PopupBloc() : Bloc(PopupInitial{}) {}

QCoro::Task<void> PopupBloc::handle(PopupEvent event) {
  // Visits the coroutine's own copy of the event, so the handlers may move its fields out.
  std::visit(
      platform::Overloaded{
          [this](ShowSingleButtonPopupEvent& single) { _showSingleButtonPopup(std::move(single)); },
          [this](ShowDoubleButtonPopupEvent& twoButtons) {
            _showDoubleButtonPopup(std::move(twoButtons));
          },
          [this](ShowTripleButtonPopupEvent& threeButtons) {
            _showTripleButtonPopup(std::move(threeButtons));
          },
      },
      event);
  co_return;
}

void PopupBloc::_showSingleButtonPopup(ShowSingleButtonPopupEvent event) {
  // The serial is raised before use: the first popup gets 1 and a word-for-word repeat gets 2, so
  // the two compare unequal.
  emitState(ShowSingleButtonPopup{std::move(event.title), std::move(event.message),
                                  std::move(event.onPressed), nextIdentity()});
}

void PopupBloc::_showDoubleButtonPopup(ShowDoubleButtonPopupEvent event) {
  emitState(ShowDoubleButtonPopup{std::move(event.title), std::move(event.message),
                                  std::move(event.onPressed), std::move(event.actionLabel),
                                  std::move(event.cancelLabel), nextIdentity()});
}

void PopupBloc::_showTripleButtonPopup(ShowTripleButtonPopupEvent event) {
  // The braces fill the fields in declaration order, each callback before its label. An empty
  // extraLabel passes through unchanged, and the choice between two and three buttons is left to
  // the dialog.
  emitState(ShowTripleButtonPopup{std::move(event.title), std::move(event.message),
                                  std::move(event.onPrimaryPressed), std::move(event.primaryLabel),
                                  std::move(event.onSecondaryPressed),
                                  std::move(event.secondaryLabel), std::move(event.onExtraPressed),
                                  std::move(event.extraLabel), nextIdentity()});
}

}  // namespace rododez::shell
