/*
 * Walks the accessibility tree under a widget and reports what a user without a mouse, or with a
 * screen reader, would miss. A depth-first walk feeds two collectors: one keeps the nodes that a
 * user can operate, the other gathers every text a node exposes. The findings are built from the
 * first collector's snapshots, asking Qt again just for the disabled state, and can then be turned
 * into lines for a failure message. Nothing is cached between calls, so each result describes the
 * widgets as they are at that moment.
 */
#include "fakes/accessibility_walk.h"

#include <QAccessibleActionInterface>
#include <QAccessibleTextInterface>
#include <QCursor>
#include <QLineEdit>

namespace rododez::testing {
namespace {

// These roles make a visible control count even when it is disabled; other roles need a hand
// cursor or Tab focus as well.
bool hasInteractiveRole(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Link:
    case QAccessible::ListItem:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown: return true;
    default: return false;
  }
}

// Roles that stand for "nothing in particular": a control reported with one of them has no role.
bool isGenericRole(QAccessible::Role role) {
  return role == QAccessible::NoRole || role == QAccessible::Client || role == QAccessible::Pane ||
         role == QAccessible::Grouping;
}

// Roles whose control must offer an action. Check boxes, sliders and text fields are not asked for
// one.
bool needsPress(QAccessible::Role role) {
  return role == QAccessible::Button || role == QAccessible::Link ||
         role == QAccessible::MenuItem || role == QAccessible::ListItem ||
         role == QAccessible::ComboBox;
}

// Whether the control's press action is also what Space, Enter and Return do: it says so through
// its key bindings (the kit's own interface does), or it carries the kit's activation, which runs
// the action on those keys (a button of Qt's own keeps Qt's interface, which names no keys).
bool pressedByKeys(const QWidget* widget, const QStringList& pressKeys) {
  if (pressKeys.contains(QStringLiteral("Space")) && pressKeys.contains(QStringLiteral("Return"))) {
    return true;
  }
  // Only direct children count, so the activation of a nested control is not credited to the
  // widget around it.
  return widget->findChild<QObject*>(QStringLiteral("wlaActivation"), Qt::FindDirectChildrenOnly) !=
         nullptr;
}

// Qt passes the mouse by a transparent widget together with its children, so the ancestors are
// checked too, up to and including `root`.
bool takesMouse(const QWidget* widget, const QWidget* root) {
  for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
    if (current->testAttribute(Qt::WA_TransparentForMouseEvents)) return false;
    if (current == root) break;
  }
  return true;
}

// Looks at the focus proxy in place of the widget when there is one. The mask picks the Tab bit:
// Qt::StrongFocus (11) passes, Qt::ClickFocus (2) does not.
bool tabReachable(const QWidget* widget) {
  const QWidget* target = widget->focusProxy() != nullptr ? widget->focusProxy() : widget;
  return target->isEnabled() && (target->focusPolicy() & Qt::TabFocus) != 0;
}

// Climbs from the widget to `root` and prepends each name, which gives for example "QWidget >
// QPushButton#ok".
QString pathOf(const QWidget* widget, const QWidget* root) {
  QStringList names;
  for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
    QString name = QString::fromLatin1(current->metaObject()->className());
    if (!current->objectName().isEmpty()) name += QLatin1Char('#') + current->objectName();
    names.prepend(name);
    if (current == root) break;
  }
  return names.join(QStringLiteral(" > "));
}

// The checks run from exclusion to inclusion, so their order matters. A control with a generic
// role can still get in by its hand cursor or by Tab focus, which is how a "no role" finding comes
// about.
bool isInteractive(QAccessibleInterface* node, QWidget* widget, QWidget* root) {
  const QAccessible::State state = node->state();
  if (state.invisible || !widget->isVisible()) return false;
  const QAccessible::Role role = node->role();
  // A read-only text that never takes the focus only shows something.
  if (role == QAccessible::EditableText && state.readOnly && !tabReachable(widget)) return false;
  if (state.disabled && !hasInteractiveRole(role)) return false;
  if (hasInteractiveRole(role)) return true;
  // A widget without a cursor of its own reports its parent's, so without the attribute test a
  // plain label inside a hand-cursor button would count as a control.
  if (widget->testAttribute(Qt::WA_SetCursor) &&
      widget->cursor().shape() == Qt::PointingHandCursor && takesMouse(widget, root)) {
    return true;
  }
  // A widget that hands its focus to a proxy is reached as that proxy, which the walk visits.
  return widget->focusProxy() == nullptr && tabReachable(widget) && isGenericRole(role);
}

// Visits a node before its children. The depth limit ends the recursion should a tree refer back
// to itself; the root has depth 0.
template <typename Visit>
void walk(QAccessibleInterface* node, Visit&& visit, int depth = 0) {
  if (node == nullptr || depth > 64) return;
  visit(node);
  for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), visit, depth + 1);
}

}  // namespace

std::vector<AccessibleControlInfo> interactiveControls(QWidget* root) {
  std::vector<AccessibleControlInfo> controls;
  walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* node) {
    auto* widget = qobject_cast<QWidget*>(node->object());
    // Nodes with no widget behind them are passed over, but their children are still visited, as
    // the return leaves just this visit.
    if (widget == nullptr || !isInteractive(node, widget, root)) return;
    AccessibleControlInfo info;
    info.widget = widget;
    info.path = pathOf(widget, root);
    info.role = node->role();
    info.name = node->text(QAccessible::Name);
    // Without an action interface both lists stay empty, which later reads as having no press
    // action.
    if (auto* actions = node->actionInterface()) {
      info.actions = actions->actionNames();
      info.pressKeys = actions->keyBindingsForAction(QAccessibleActionInterface::pressAction());
    }
    info.keyboardReachable = tabReachable(widget);
    controls.push_back(std::move(info));
  });
  return controls;
}

// One control can yield several findings, for example both "no role" and "no name".
std::vector<AccessibilityFinding> accessibilityFindings(QWidget* root) {
  std::vector<AccessibilityFinding> findings;
  for (const AccessibleControlInfo& control : interactiveControls(root)) {
    const auto* node = QAccessible::queryAccessibleInterface(control.widget);
    const bool disabled = node != nullptr && node->state().disabled;
    if (isGenericRole(control.role)) findings.push_back({control, QStringLiteral("no role")});
    // A name made of blanks alone counts as missing.
    if (control.name.trimmed().isEmpty()) findings.push_back({control, QStringLiteral("no name")});
    if (disabled) continue;  // a disabled control is neither reached nor pressed
    if (!control.keyboardReachable) {
      findings.push_back({control, QStringLiteral("not reachable by Tab")});
    }
    if (!needsPress(control.role)) continue;
    if (control.actions.contains(QAccessibleActionInterface::pressAction())) {
      if (!pressedByKeys(control.widget, control.pressKeys)) {
        findings.push_back({control, QStringLiteral("not pressed by Space, Enter and Return")});
      }
    } else if (!control.actions.contains(QAccessibleActionInterface::showMenuAction())) {
      findings.push_back({control, QStringLiteral("no press action")});
    }
  }
  return findings;
}

QString describe(const std::vector<AccessibilityFinding>& findings) {
  QStringList lines;
  for (const auto& finding : findings) {
    // The name goes in last, so a "%1" inside it is not taken for a placeholder. A nameless button
    // gives: QWidget > QPushButton#ok: no name (role 43, name "").
    lines << QStringLiteral("%1: %2 (role %3, name \"%4\")")
                 .arg(finding.control.path, finding.problem)
                 .arg(static_cast<int>(finding.control.role))
                 .arg(finding.control.name);
  }
  return lines.join(QLatin1Char('\n'));
}

// Takes hidden nodes and nodes without a widget too, and keeps duplicates, since a text counts
// wherever it can be read.
QStringList accessibleTexts(QWidget* root) {
  QStringList texts;
  walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* node) {
    for (const auto kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value,
                            QAccessible::Help, QAccessible::Accelerator}) {
      const QString text = node->text(kind);
      if (!text.isEmpty()) texts << text;
    }
    if (auto* text = node->textInterface()) {
      const QString whole = text->text(0, text->characterCount());
      if (!whole.isEmpty()) texts << whole;
      int start = 0;
      int end = 0;
      // The comma operator makes selection() fill `start` and `end` before text() uses them. Only
      // the first selection is read.
      const QString selected = text->selectionCount() > 0
                                   ? (text->selection(0, &start, &end), text->text(start, end))
                                   : QString();
      if (!selected.isEmpty()) texts << selected;
    }
  });
  return texts;
}

}  // namespace rododez::testing
