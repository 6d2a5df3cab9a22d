#pragma once

#include "shell/features/loading_indicator/state_management/loading_indicator_bloc.h"

#include <QString>

namespace rododez::framework {
class Navigator;
}  // namespace rododez::framework

namespace rododez::shell {

class DialogRoute;

// Opens and closes the loading dialogs as modal dialog routes over `navigator`. Holds no state:
// the dialogs it opened are recognised on the navigator's stack.
class LoadingIndicatorService {
 public:
  static DialogRoute* showProgressIndicator(framework::Navigator& navigator, const QString& title,
                                            const QString& text);
  static DialogRoute* showLoadingProgressIndicator(framework::Navigator& navigator,
                                                   const QString& title, const QString& text,
                                                   ProgressSource progress);
  // Closes the loading dialogs on the stack, wherever they lie, and never any other route.
  static void hideLoadingIndicator(framework::Navigator& navigator);

  // Whether `route` is a dialog this service opened.
  static bool isLoadingDialog(const QWidget* route);

  // The width of the loading dialogs' card (x S).
  static constexpr double kDialogWidth = 280;
};

}  // namespace rododez::shell
