#include "kit/utils/wla_accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

#include "kit/utils/wla_colors.h"

namespace rododez::kit {
namespace {

constexpr auto kRoleProperty = "wlaAccessibleRole";
constexpr auto kRevealToggleProperty = "wlaRevealToggle";
constexpr auto kNoFocusReturnProperty = "wlaNoFocusReturn";
constexpr int kRingWidth = 2;

// A green ring drawn over a control while it holds the focus that the keyboard gave it, so a
// keyboard user sees where they are. It takes no mouse input.
class FocusRing : public QWidget {
 public:
  FocusRing(QWidget* control, std::function<QColor()> color, double inset)
      : QWidget(control), color_(std::move(color)), inset_(inset) {
    setObjectName(QStringLiteral("wlaFocusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = color_ ? color_() : wla_colors::color(wla_colors::kPrimaryGreen);
    painter.setPen(QPen(color, kRingWidth));
    painter.setBrush(Qt::NoBrush);
    const double inset = inset_ + kRingWidth / 2.0;
    // Inside a rounded fill the ring follows the fill's curve.
    const double radius = qMax(2.0, 6.0 - inset_ / 2);
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
  }

 private:
  std::function<QColor()> color_;
  double inset_;
};

// Whether the keyboard, not a pointer, was used last anywhere in the application. While it was,
// focus that moves without a pointer (a dialog closed by Escape handing the focus back, a page
// that gives its button the focus) is shown too, as is the focus a key press finds.
class InputWatch : public QObject {
 public:
  // Made with the first kit control, and again should the application object be made anew.
  static InputWatch& instance() {
    static QPointer<InputWatch> watch;
    if (watch.isNull()) {
      watch = new InputWatch(QCoreApplication::instance());
      QCoreApplication::instance()->installEventFilter(watch);
    }
    return *watch;
  }

  [[nodiscard]] bool keyboardLast() const { return keyboardLast_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
  bool keyboardLast_ = false;
};

// Kept as a child of the control: runs its action on the keys and shows the focus ring.
class Activation : public QObject {
 public:
  Activation(QWidget* control, WlaAccessibleControl spec)
      : QObject(control), control_(control), spec_(std::move(spec)) {
    setObjectName(QStringLiteral("wlaActivation"));
    control->installEventFilter(this);
  }

  bool enabled() const { return !spec_.isEnabled || spec_.isEnabled(); }
  bool hasAction() const { return static_cast<bool>(spec_.activate); }
  void setActivate(std::function<void()> activate) { spec_.activate = std::move(activate); }

  bool activate() {
    if (!spec_.activate || !enabled()) return false;
    // The action may close the screen that holds the control.
    const auto action = spec_.activate;
    action();
    return true;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != control_) return false;
    switch (event->type()) {
      case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool press = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
                           key->key() == Qt::Key_Enter;
        // The keypad's Enter carries the keypad modifier and counts as a plain Enter.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (press && plain && !key->isAutoRepeat() && hasAction()) {
          activate();
          return true;
        }
        return false;
      }
      case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::ShortcutFocusReason ||
            (reason != Qt::MouseFocusReason && InputWatch::instance().keyboardLast())) {
          showRing();
        }
        return false;
      }
      case QEvent::FocusOut:
      case QEvent::Hide:
        if (ring_) ring_->hide();
        return false;
      case QEvent::Resize:
        if (ring_) ring_->setGeometry(control_->rect());
        return false;
      default: return false;
    }
  }

 public:
  void showRing() {
    if (!ring_) ring_ = new FocusRing(control_, spec_.ringColor, spec_.ringInset);
    ring_->setGeometry(control_->rect());
    ring_->raise();
    ring_->show();
  }

 private:
  QWidget* control_;
  WlaAccessibleControl spec_;
  QPointer<FocusRing> ring_;
};

Activation* activationOf(const QWidget* control) {
  return control->findChild<Activation*>(QStringLiteral("wlaActivation"),
                                         Qt::FindDirectChildrenOnly);
}

bool InputWatch::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      keyboardLast_ = true;
      // A control that took the focus from a pointer shows it once a key is pressed on it.
      if (QWidget* focused = QApplication::focusWidget();
          focused != nullptr && watched == focused) {
        if (Activation* activation = activationOf(focused)) activation->showRing();
      }
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin: keyboardLast_ = false; break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

// The interface Qt's accessibility reads for a kit control: its role, its name (the accessible
// name the control keeps equal to its visible text), and a press action where it has one.
class AccessibleControl : public QAccessibleWidget {
 public:
  AccessibleControl(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

  // Read at each call: Qt keeps an interface once made, and a control may be given its final role
  // after a base class made the interface (a link is a text first).
  QAccessible::Role role() const override {
    const QVariant role = widget()->property(kRoleProperty);
    return role.isValid() ? static_cast<QAccessible::Role>(role.toInt())
                          : QAccessibleWidget::role();
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (const auto* activation = activationOf(widget()); activation && !activation->enabled()) {
      state.disabled = true;
      state.focusable = false;
    }
    return state;
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (const auto* activation = activationOf(widget()); activation && activation->hasAction()) {
      names.prepend(pressAction());
    }
    return names;
  }

  void doAction(const QString& actionName) override {
    if (actionName == pressAction()) {
      if (auto* activation = activationOf(widget())) activation->activate();
      return;
    }
    QAccessibleWidget::doAction(actionName);
  }

  QStringList keyBindingsForAction(const QString& actionName) const override {
    if (actionName == pressAction()) return {QStringLiteral("Space"), QStringLiteral("Return")};
    return QAccessibleWidget::keyBindingsForAction(actionName);
  }
};

QAccessibleInterface* kitFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr) return nullptr;
  const QVariant role = widget->property(kRoleProperty);
  if (!role.isValid()) return nullptr;
  return new AccessibleControl(widget, static_cast<QAccessible::Role>(role.toInt()));
}

void setRole(QWidget* widget, QAccessible::Role role) {
  static const bool installed = [] {
    QAccessible::installFactory(&kitFactory);
    return true;
  }();
  (void)installed;
  widget->setProperty(kRoleProperty, static_cast<int>(role));
}

}  // namespace

void makeAccessibleControl(QWidget* control, WlaAccessibleControl spec) {
  setRole(control, spec.role);
  control->setAccessibleName(spec.name);
  // Tab only: a tap must not pull the focus away from the field being typed into.
  control->setFocusPolicy(Qt::TabFocus);
  new Activation(control, std::move(spec));
  (void)InputWatch::instance();
}

void makeAccessibleButton(QAbstractButton* button, WlaAccessibleControl spec) {
  if (!spec.activate) spec.activate = [button] { button->click(); };
  if (!spec.isEnabled) spec.isEnabled = [button] { return button->isEnabled(); };
  makeAccessibleControl(button, std::move(spec));
}

void makeAccessibleDisplay(QWidget* widget, QAccessible::Role role, const QString& name) {
  setRole(widget, role);
  widget->setAccessibleName(name);
}

void setAccessibleActivation(QWidget* control, std::function<void()> activate) {
  if (auto* activation = activationOf(control)) activation->setActivate(std::move(activate));
}

void makeAccessiblePart(QWidget* control) {
  if (auto* activation = activationOf(control)) activation->setActivate({});
  control->setFocusPolicy(Qt::NoFocus);
  control->unsetCursor();  // a picture does not invite a tap
  setRole(control, QAccessible::Graphic);
}

void showFocusRing(QWidget* control) {
  if (control == nullptr || !control->hasFocus()) return;
  if (auto* activation = activationOf(control)) activation->showRing();
}

bool activateAccessibleControl(QWidget* control) {
  auto* activation = activationOf(control);
  return activation != nullptr && activation->activate();
}

void markRevealToggle(QWidget* toggle) { toggle->setProperty(kRevealToggleProperty, true); }

bool isRevealToggle(const QWidget* widget) {
  return widget != nullptr && widget->property(kRevealToggleProperty).toBool();
}

namespace {

bool takesTabFocus(const QWidget* widget) {
  return widget->isVisible() && widget->isEnabled() &&
         (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->focusProxy() == nullptr;
}

// Sends the focus that reached a marked control without the customer on to a control near it.
class NoFocusReturn : public QObject {
 public:
  explicit NoFocusReturn(QWidget* control) : QObject(control), control_(control) {
    control->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != control_ || event->type() != QEvent::FocusIn) return false;
    switch (static_cast<QFocusEvent*>(event)->reason()) {
      case Qt::TabFocusReason:
      case Qt::BacktabFocusReason:
      case Qt::MouseFocusReason:
      case Qt::ShortcutFocusReason: return false;
      default: break;
    }
    // The nearest enclosing widget that holds another control (the header's other icon).
    for (QWidget* scope = control_->parentWidget(); scope != nullptr;
         scope = scope->parentWidget()) {
      if (restFocusIn(scope)) break;
    }
    return false;
  }

 private:
  QWidget* control_;
};

}  // namespace

bool cycleFocusWithin(QWidget* scope, bool next) {
  QList<QWidget*> chain;
  for (QWidget* widget = scope->nextInFocusChain(); widget != nullptr && widget != scope;
       widget = widget->nextInFocusChain()) {
    if (scope->isAncestorOf(widget) && takesTabFocus(widget)) chain.append(widget);
  }
  if (chain.isEmpty()) return false;
  const auto count = chain.size();
  const auto current = chain.indexOf(scope->window()->focusWidget());
  const auto target =
      current < 0 ? (next ? 0 : count - 1) : (current + (next ? 1 : count - 1)) % count;
  chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void markNoFocusReturn(QWidget* control) {
  if (isNoFocusReturn(control)) return;
  control->setProperty(kNoFocusReturnProperty, true);
  new NoFocusReturn(control);
}

bool isNoFocusReturn(const QWidget* widget) {
  return widget != nullptr && widget->property(kNoFocusReturnProperty).toBool();
}

bool restFocusIn(QWidget* scope) {
  for (QWidget* widget = scope->nextInFocusChain(); widget != nullptr && widget != scope;
       widget = widget->nextInFocusChain()) {
    if (scope->isAncestorOf(widget) && takesTabFocus(widget) && !isNoFocusReturn(widget)) {
      widget->setFocus(Qt::OtherFocusReason);
      return true;
    }
  }
  return false;
}

}  // namespace rododez::kit
