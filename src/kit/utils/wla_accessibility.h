#pragma once

#include <QAccessible>
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QAbstractButton;

namespace rododez::kit {

// What assistive technology and the keyboard need of a control the kit paints itself: a role and
// a name for Qt's accessibility interface, a place in the Tab chain (Tab only, so a tap leaves the
// focus where it is), and the control's action on Space, Enter and Return and on the
// accessibility "press" action. The action is the same path a tap takes (tap locks included).
struct WlaAccessibleControl {
  QAccessible::Role role = QAccessible::Button;
  QString name{};
  std::function<void()> activate{};   // absent: a control without an action of its own
  std::function<bool()> isEnabled{};  // absent: always enabled
  // The focus ring's colour, read each time it is drawn; absent: the kit's green. A control
  // filled with a colour of its own passes a colour that stands out on that fill (its label's).
  std::function<QColor()> ringColor{};
  // How far inside the control's edge the ring is drawn (on a fill, clear of a border).
  double ringInset = 0;
};

// Makes `control` an accessible, keyboard-operable control. Call once, from its constructor.
void makeAccessibleControl(QWidget* control, WlaAccessibleControl spec);

// The same for a button of Qt's own (a push or a tool button): Qt's buttons answer Space alone
// outside a dialog; this one then answers Space, Enter and Return as every other button does,
// each a click(). Without an action or an enabled test in `spec`, the click and the button's own
// enabled state are used. Assistive technology still reads it through Qt's interface for the
// button (Qt asks its own before any other), which presses it as a click does. Call once.
void makeAccessibleButton(QAbstractButton* button, WlaAccessibleControl spec);

// Gives a painted widget that only shows something (a text, a picture) its role and name, out of
// the Tab chain.
void makeAccessibleDisplay(QWidget* widget, QAccessible::Role role, const QString& name);

// The action of `control` changes (set later than the constructor).
void setAccessibleActivation(QWidget* control, std::function<void()> activate);

// Takes an accessible control out of reach: no action, no focus, shown as a plain picture. For an
// icon that is only part of a larger control.
void makeAccessiblePart(QWidget* control);

// Shows the focus ring of an accessible control that holds the focus, however it came there (a
// dialog opened by a pointer still shows where a key would act).
void showFocusRing(QWidget* control);

// Runs the control's action as Space would; false when it has none or is disabled.
bool activateAccessibleControl(QWidget* control);

// Marks the show/hide toggle of a secret field. Tab reaches it right after its own field, in the
// order of the screen; Enter moving on from a field (the identity-provider forms) passes over it
// to the next field.
void markRevealToggle(QWidget* toggle);
[[nodiscard]] bool isRevealToggle(const QWidget* widget);

// Tab and Shift+Tab inside a dialog or sheet: moves the focus to the next (or previous) control
// inside `scope`, in the focus chain's order, wrapping around, so the keyboard never reaches what
// lies under it. False when `scope` holds no control that takes the focus by Tab.
bool cycleFocusWithin(QWidget* scope, bool next);

// Marks a control whose press cannot be taken back (logout). The focus comes to it only when the
// customer moves it there (Tab, Shift+Tab, a pointer); focus handed on without them (a page
// switched, a window activated, a closed dialog giving the focus back) goes on to the first other
// control near it, so a Return meant for what just closed never presses it.
void markNoFocusReturn(QWidget* control);
[[nodiscard]] bool isNoFocusReturn(const QWidget* widget);

// Gives the focus to the first control inside `scope` that Tab reaches and that is not marked by
// markNoFocusReturn: where the focus rests once what lay over `scope` has closed. False when
// there is none.
bool restFocusIn(QWidget* scope);

}  // namespace rododez::kit
