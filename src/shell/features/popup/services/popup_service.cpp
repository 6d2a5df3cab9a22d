/*
 * Opens popups with one, two or three buttons by building the matching view and passing it to a
 * shared helper, which gives them all the same width. Texts and callbacks go into the view, and
 * the caller gets the route back. The three-button popup also changes its route after opening.
 */
#include "shell/features/popup/services/popup_service.h"

#include "shell/core/widgets/dialog_route.h"
#include "shell/features/popup/ui/popup_views.h"

namespace rododez::shell {

// The one place where popups reach the navigator, so a change to the width or the way of opening
// applies to all of them.
DialogRoute* PopupService::_showDialog(framework::Navigator& navigator, QWidget* view) {
  return DialogRoute::show(navigator, view, kPopupWidth);
}

DialogRoute* PopupService::showSingleButtonPopup(framework::Navigator& navigator,
                                                 const QString& title, const QString& message,
                                                 std::function<void()> onPressed) {
  return _showDialog(navigator, new SingleButtonPopup(title, message, std::move(onPressed)));
}

// onPressed belongs to the action button; the cancel button has a label but no callback of its
// own.
DialogRoute* PopupService::showDoubleButtonPopup(framework::Navigator& navigator,
                                                 const QString& title, const QString& message,
                                                 std::function<void()> onPressed,
                                                 const QString& actionLabel,
                                                 const QString& cancelLabel) {
  return _showDialog(navigator, new DoubleButtonPopup(title, message, std::move(onPressed),
                                                      actionLabel, cancelLabel));
}

DialogRoute* PopupService::showTripleButtonPopup(
    framework::Navigator& navigator, const QString& title, const QString& message,
    std::function<void()> onPrimaryPressed, const QString& primaryLabel,
    std::function<void()> onSecondaryPressed, const QString& secondaryLabel,
    std::function<void()> onExtraPressed, const QString& extraLabel) {
  // The view takes the three callbacks first and then the three labels, while this method pairs
  // each callback with its label. The labels share one type, so a swapped pair would still
  // compile.
  DialogRoute* route = _showDialog(
      navigator, new TripleButtonPopup(title, message, std::move(onPrimaryPressed),
                                       std::move(onSecondaryPressed), std::move(onExtraPressed),
                                       primaryLabel, secondaryLabel, extraLabel));
  // Only its buttons close it (a mandatory update has no way out), so Escape leaves it open.
  route->setEscapeDismissible(false);
  // Whoever needs to close the popup from code has to keep this pointer, as the service stores
  // none.
  return route;
}

}  // namespace rododez::shell
