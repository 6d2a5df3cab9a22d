/*
 * Turns show and hide events into states that describe which loading dialog is wanted; it opens no
 * dialog itself. An event enters through handle, is dispatched by its type and ends in one
 * emitState, except that a progress event without a source throws instead.
 */
#include "shell/features/loading_indicator/state_management/loading_indicator_bloc.h"

#include <stdexcept>

#include "platform/overloaded.h"

namespace rododez::shell {

// False both before the first show and after a hide.
bool isLoadingIndicatorShown(const LoadingIndicatorState& state) {
  return std::holds_alternative<ShowLoadingIndicator>(state) ||
         std::holds_alternative<ShowLoadingProgressIndicator>(state);
}

LoadingIndicatorBloc::LoadingIndicatorBloc() : Bloc(LoadingIndicatorInitial{}) {}

QCoro::Task<void> LoadingIndicatorBloc::handle(LoadingIndicatorEvent event) {
  // The visit runs on the coroutine's own copy of the event, so the two show handlers get mutable
  // references and can move the strings and the source out.
  std::visit(
      platform::Overloaded{
          [this](ShowLoadingIndicatorEvent& show) { _showLoadingIndicator(std::move(show)); },
          [this](ShowLoadingProgressIndicatorEvent& progress) {
            _showProgressLoadingIndicator(std::move(progress));
          },
          [this](const HideLoadingIndicatorEvent&) { _hideLoadingIndicator(); },
      },
      event);
  // Makes this function a coroutine although it awaits nothing; the state is already emitted when
  // it is reached.
  co_return;
}

void LoadingIndicatorBloc::_showLoadingIndicator(ShowLoadingIndicatorEvent event) {
  emitState(ShowLoadingIndicator{std::move(event.title), std::move(event.text)});
}

void LoadingIndicatorBloc::_showProgressLoadingIndicator(ShowLoadingProgressIndicatorEvent event) {
  // A progress dialog without its source could never move: a caller error, reported, no change.
  if (!event.progress) {
    // Thrown before emitState, so the previous state stands; the exception leaves through the task
    // that handle returns.
    throw std::invalid_argument("ShowLoadingProgressIndicatorEvent needs a progress source");
  }
  emitState(ShowLoadingProgressIndicator{std::move(event.title), std::move(event.text),
                                         std::move(event.progress)});
}

void LoadingIndicatorBloc::_hideLoadingIndicator() { emitState(HideLoadingIndicator{}); }

}  // namespace rododez::shell
