#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace rododez::testing {

// One control a customer can operate, as assistive technology sees it.
struct AccessibleControlInfo {
  QWidget* widget = nullptr;
  QString path;  // class names from the walk's root down to the control, for messages
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
  QStringList actions;
  QStringList pressKeys;           // the keys its press action is bound to
  bool keyboardReachable = false;  // takes the focus by Tab (itself or through its focus proxy)
};

// A control that fails the walk, with what is missing ("no name", "no role", ...).
struct AccessibilityFinding {
  AccessibleControlInfo control;
  QString problem;
};

// Walks the accessibility tree under `root` through QAccessible::queryAccessibleInterface and
// returns every visible control a customer can operate: anything with an interactive role (button,
// link, text field, list or menu item, ...), anything that shows the pointing hand and takes mouse
// input, and anything that takes the focus by Tab.
std::vector<AccessibleControlInfo> interactiveControls(QWidget* root);

// The controls under `root` that lack a name, a role, a press action (buttons, links, list and menu
// items) or a place in the Tab chain, or whose press action Space, Enter and Return do not run (a
// button of Qt's own outside a dialog answers Space alone; the kit's controls and the buttons it
// makes accessible answer all three). Empty when every control can be found, understood and used
// without a mouse.
std::vector<AccessibilityFinding> accessibilityFindings(QWidget* root);

// One line per finding, for a test's failure message.
QString describe(const std::vector<AccessibilityFinding>& findings);

// The texts that assistive technology can read from every node under `root` (names, descriptions,
// values, help texts and the text interface's whole text), for checks that a secret never
// appears in any of them.
QStringList accessibleTexts(QWidget* root);

}  // namespace rododez::testing
