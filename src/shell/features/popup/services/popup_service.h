/*
 * Declares a stateless set of static functions that open button popups over a given navigator and
 * return the route they opened. The public functions differ in the number of actions and labels
 * they take, and share a private helper for the opening.
 */
#pragma once

#include <QString>

#include <functional>

// The declarations use these classes only by pointer or reference, so forward declarations suffice
// and includers are spared the widget headers.
class QWidget;

namespace rododez::framework {
class Navigator;
}  // namespace rododez::framework

namespace rododez::shell {

class DialogRoute;

// Opens the popups as modal dialog routes over `navigator`. Holds no state.
class PopupService {
 public:
  // The callback is taken by value, so callers can move it in.
  static DialogRoute* showSingleButtonPopup(framework::Navigator& navigator, const QString& title,
                                            const QString& message,
                                            std::function<void()> onPressed);
  static DialogRoute* showDoubleButtonPopup(framework::Navigator& navigator, const QString& title,
                                            const QString& message, std::function<void()> onPressed,
                                            const QString& actionLabel, const QString& cancelLabel);
  // Escape does not close this popup, unlike what the route's default may allow the others.
  static DialogRoute* showTripleButtonPopup(
      framework::Navigator& navigator, const QString& title, const QString& message,
      std::function<void()> onPrimaryPressed, const QString& primaryLabel,
      std::function<void()> onSecondaryPressed, const QString& secondaryLabel,
      std::function<void()> onExtraPressed, const QString& extraLabel);

  // The width of the popups' card (x S).
  static constexpr double kPopupWidth = 270;

 private:
  static DialogRoute* _showDialog(framework::Navigator& navigator, QWidget* view);
};

}  // namespace rododez::shell
