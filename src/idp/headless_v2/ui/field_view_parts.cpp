/*
 * Builds the pieces that field views are put together from: plain-text labels, the look of inputs,
 * accessible names for inputs and their icons, and moves of the keyboard focus. Both focus
 * functions walk Qt's focus chain and pass over the reveal toggles that makeIconReachable has
 * marked, so a toggle has to be marked before focus is moved past it. IdleWatch follows the
 * driver's state and runs its action one event-loop turn after loading and popups have ended.
 */
#include "idp/headless_v2/ui/field_view_parts.h"

#include "idp/features/home/ui/idp_style.h"
#include "kit/inputs/wla_reveal_overlay.h"
#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_font.h"

#include <QAction>
#include <QToolButton>

namespace rododez::idp::field_view {

QLabel* makeLabel(const QString& text, double size, int weight, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(kit::wlaFont(size, weight));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0xFF232935));
  label->setPalette(palette);
  return label;
}

QLabel* makeFieldLabel(const QString& text) {
  QLabel* label = makeLabel(text, kLabelFontSize, kLabelFontWeight);
  label->setObjectName(QStringLiteral("FieldLabel"));
  return label;
}

QString nameText(const FormFieldModel& field) { return displayText(field.name); }
QString placeholderText(const FormFieldModel& field) { return displayText(field.placeholder); }

void nameAfterLabel(QWidget* control, QLabel* label, const QString& fallback) {
  const QString text = label != nullptr && !label->text().isEmpty() ? label->text() : fallback;
  control->setAccessibleName(text);
  if (label != nullptr) label->setBuddy(control);
}

void makeIconReachable(QAction* action, const QString& name, bool reveal) {
  action->setText(name);
  // The associated objects also include the line edit the action was added to; the cast picks out
  // the tool button that draws the icon. The action must be in the edit already, or there is no
  // button here to name.
  for (QObject* object : action->associatedObjects()) {
    if (auto* button = qobject_cast<QToolButton*>(object)) {
      kit::makeAccessibleButton(button, {.name = name, .ringColor = [] { return primaryColor(); }});
      if (reveal) kit::markRevealToggle(button);
    }
  }
}

void renameIcon(QAction* action, const QString& name) {
  action->setText(name);
  for (QObject* object : action->associatedObjects()) {
    if (auto* button = qobject_cast<QToolButton*>(object)) button->setAccessibleName(name);
  }
}

void styleInput(QLineEdit* edit, int height, bool textShown) {
  edit->setFixedHeight(height);
  edit->setStyleSheet(
      QStringLiteral("QLineEdit { border: 1px solid #B8C2C0; border-radius: 6px; padding: 0 10px;"
                     " background: white; color: %2; font-size: 14px; }"
                     "QLineEdit:focus { border: 1px solid %1; }"
                     "QLineEdit:disabled { background: #EEF1F0; color: #6B7574; }")
          .arg(primaryColor().name(),
               textShown ? QStringLiteral("#232935") : QStringLiteral("transparent")));
}

void giveOwnRoom(QLineEdit* edit) {
  QString room;
  // The room is taken from maxLength, so the limit has to be set first; with Qt's default, 32767
  // characters would be reserved. The text is appended because assigning it would replace the
  // reserved buffer.
  room.reserve(edit->maxLength() + 1);
  room.append(edit->text());
  edit->setText(room);
}

void focusForwardFrom(QWidget* from) {
  QWidget* window = from->window();
  // With no focus in the window there is nothing to move on from, so `from` takes it itself.
  if (window != nullptr && window->focusWidget() == nullptr) {
    from->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Show/hide toggles come after every other control.
  QWidget* next = from->nextInFocusChain();
  // The focus chain is a ring: coming back to `from` means no other control qualifies, and the
  // focus stays where it is.
  while (next != nullptr && next != from) {
    if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && next->isVisible() &&
        !kit::isRevealToggle(next)) {
      next->setFocus(Qt::TabFocusReason);
      return;
    }
    next = next->nextInFocusChain();
  }
}

void focusNextInForm(QWidget* from, const QWidget* field, const QWidget* form) {
  for (QWidget* next = from->nextInFocusChain(); next != nullptr && next != from;
       next = next->nextInFocusChain()) {
    // The chain runs through the whole window, so widgets outside the form are stepped over. A
    // null `form` rules out every candidate and leaves the fallback below.
    if (form == nullptr || !form->isAncestorOf(next) || field->isAncestorOf(next)) continue;
    if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && next->isVisible() &&
        !kit::isRevealToggle(next)) {
      next->setFocus(Qt::TabFocusReason);
      return;
    }
  }
  if (from->isEnabled()) from->setFocus(Qt::OtherFocusReason);
}

IdleWatch::IdleWatch(HeadlessV2Cubit* driver, QObject* parent, std::function<void()> action)
    : QObject(parent), action_(std::move(action)) {
  if (driver == nullptr) return;
  // Read before listening, so a driver that is idle already triggers nothing until it has been
  // busy once.
  busy_ = driver->state().isLoading || driver->state().showingPopup;
  subscription_ = driver->listen([this](const HeadlessV2State& state) {
    const bool busy = state.isLoading || state.showingPopup;
    if (busy_ && !busy && action_) {
      // On the next turn: the controls of a form that has just come are shown only then, and the
      // focus can be handed on only to a control that is shown.
      QMetaObject::invokeMethod(
          this,
          [this] {
            // Checked again because the driver may have started loading between the queueing and
            // this turn. With `this` as the context object, Qt drops the call if the watch is
            // destroyed first.
            if (!busy_ && action_) action_();
          },
          Qt::QueuedConnection);
    }
    // Updated after the comparison above, which needs the previous value. Going from loading
    // straight to a popup stays busy and does not count as turning idle.
    busy_ = busy;
  });
}

}  // namespace rododez::idp::field_view
