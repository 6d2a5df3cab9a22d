#pragma once

#include "shell/features/loading_indicator/state_management/loading_indicator_bloc.h"

#include <QString>

namespace rododez::shell {

class DialogRoute;
class Navigator;

// Opens and closes the loading dialogs as modal dialog routes over `navigator`. Holds no state:
// the dialogs it opened are recognised on the navigator's stack.
class LoadingIndicatorService {
 public:
  static DialogRoute* showProgressIndicator(Navigator& navigator, const QString& title,
                                            const QString& text);
  static DialogRoute* showLoadingProgressIndicator(Navigator& navigator, const QString& title,
                                                   const QString& text, ProgressSource progress);
  // Closes the loading dialogs on the stack, wherever they lie, and never any other route.
  static void hideLoadingIndicator(Navigator& navigator);

  // Whether `route` is a dialog this service opened.
  static bool isLoadingDialog(const QWidget* route);

  // The width of the loading dialogs' card (x S).
  static constexpr double kDialogWidth = 280;
};

}  // namespace rododez::shell
