#pragma once

#include "framework/bloc/bloc.h"
#include "platform/broadcast.h"

#include <QString>

#include <memory>
#include <variant>

namespace rododez::shell {

// Progress values (per cent, 0 to 100) that the sender owns and keeps feeding.
using ProgressSource = std::shared_ptr<platform::Broadcast<double>>;

// Events.
struct ShowLoadingIndicatorEvent {
  QString title;
  QString text;
};
struct ShowLoadingProgressIndicatorEvent {
  QString title;
  QString text;
  ProgressSource progress;  // must be present
};
struct HideLoadingIndicatorEvent {};
using LoadingIndicatorEvent =
    std::variant<ShowLoadingIndicatorEvent, ShowLoadingProgressIndicatorEvent,
                 HideLoadingIndicatorEvent>;

// States, equal by kind and fields (texts by content, the progress source by identity), so a
// repeated show opens no second dialog and a repeated hide closes nothing.
struct LoadingIndicatorInitial {
  friend bool operator==(const LoadingIndicatorInitial&, const LoadingIndicatorInitial&) = default;
};
struct ShowLoadingIndicator {
  QString title;
  QString text;
  friend bool operator==(const ShowLoadingIndicator&, const ShowLoadingIndicator&) = default;
};
struct ShowLoadingProgressIndicator {
  QString title;
  QString text;
  ProgressSource progress;
  friend bool operator==(const ShowLoadingProgressIndicator&,
                         const ShowLoadingProgressIndicator&) = default;
};
struct HideLoadingIndicator {
  friend bool operator==(const HideLoadingIndicator&, const HideLoadingIndicator&) = default;
};
using LoadingIndicatorState = std::variant<LoadingIndicatorInitial, ShowLoadingIndicator,
                                           ShowLoadingProgressIndicator, HideLoadingIndicator>;

// True while the state asks for a loading or progress dialog.
bool isLoadingIndicatorShown(const LoadingIndicatorState& state);

// The application-wide state machine of the progress dialogs.
class LoadingIndicatorBloc final
    : public framework::Bloc<LoadingIndicatorEvent, LoadingIndicatorState> {
 public:
  LoadingIndicatorBloc();

 protected:
  QCoro::Task<void> handle(LoadingIndicatorEvent event) override;

 private:
  void _showLoadingIndicator(ShowLoadingIndicatorEvent event);
  void _showProgressLoadingIndicator(ShowLoadingProgressIndicatorEvent event);
  void _hideLoadingIndicator();
};

}  // namespace rododez::shell
