/*
 * Shows the loading dialogs and later finds them again by a dynamic property instead of a stored
 * pointer. Both show methods build a view, open it as a dialog route and mark that route. Hiding
 * walks the navigator's routes and removes the marked ones, so callers need not keep the returned
 * route.
 */
#include "shell/features/loading_indicator/services/loading_indicator_service.h"

#include "framework/route/navigator.h"
#include "shell/core/widgets/dialog_route.h"
#include "shell/features/loading_indicator/ui/loading_indicator_views.h"

namespace rododez::shell {
namespace {

constexpr auto kLoadingDialogProperty = "rododezLoadingDialog";

// Returns its argument so that opening and marking stay one expression; a route left unmarked
// would not be found by hideLoadingIndicator.
DialogRoute* mark(DialogRoute* route) {
  route->setProperty(kLoadingDialogProperty, true);
  return route;
}

}  // namespace

// An unset property reads as an invalid QVariant, whose toBool() is false, so foreign routes and
// null both give false.
bool LoadingIndicatorService::isLoadingDialog(const QWidget* route) {
  return route != nullptr && route->property(kLoadingDialogProperty).toBool();
}

DialogRoute* LoadingIndicatorService::showProgressIndicator(framework::Navigator& navigator,
                                                            const QString& title,
                                                            const QString& text) {
  return mark(DialogRoute::show(navigator, new LoadingIndicator(title, text), kDialogWidth));
}

DialogRoute* LoadingIndicatorService::showLoadingProgressIndicator(framework::Navigator& navigator,
                                                                   const QString& title,
                                                                   const QString& text,
                                                                   ProgressSource progress) {
  return mark(DialogRoute::show(
      navigator, new LoadingProgressIndicator(title, text, std::move(progress)), kDialogWidth));
}

void LoadingIndicatorService::hideLoadingIndicator(framework::Navigator& navigator) {
  // A local copy of the list, so removing routes does not disturb the iteration.
  const QList<QWidget*> routes = navigator.routeWidgets();
  for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
    if (isLoadingDialog(*it)) navigator.remove(*it);
  }
}

}  // namespace rododez::shell
