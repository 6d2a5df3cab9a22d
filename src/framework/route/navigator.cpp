#include "framework/route/navigator.h"

#include "kit/scale/size_scale_wrapper.h"
#include "kit/utils/wla_accessibility.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace rododez::framework {

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                        [this](QWidget* old, QWidget* now) { keepFocusOnHolder(old, now); });
}

Navigator::~Navigator() {
  // A navigator that is a window of its own changes the focus as QWidget's destructor closes it,
  // when nothing of the navigator is left to keep it.
  disconnect(focusWatch_);
  // The routes go while the navigator is still whole, from the top down, and with the stack
  // already empty: a route that closes another as it goes (a page closing its sheet) finds
  // nothing left to remove instead of a navigator whose members are gone.
  const std::vector<Route> routes = std::exchange(stack_, {});
  for (auto route = routes.rbegin(); route != routes.rend(); ++route) delete route->widget.data();
}

namespace {
constexpr const char* kEscapeDismissible = "rododezEscapeDismissible";
}  // namespace

void Navigator::setEscapeDismissible(QWidget* route, bool dismissible) {
  if (route != nullptr) route->setProperty(kEscapeDismissible, dismissible);
}

bool Navigator::isEscapeDismissible(const QWidget* route) {
  if (route == nullptr) return true;
  const QVariant dismissible = route->property(kEscapeDismissible);
  return !dismissible.isValid() || dismissible.toBool();
}

void Navigator::attach(QWidget* widget) {
  if (watchedWindow_ != window()) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window();
    watchedWindow_->installEventFilter(this);
  }
  widget->setParent(this);
  // A route is built outside the window, and a control polished there (a scroll area polishes
  // what it is given at once) read S of a window it was never shown in: every control of the
  // route reads it again now that it is in this one.
  kit::SizeScaleWrapper::rescaleTree(widget);
  widget->setGeometry(rect());
  widget->show();
  widget->raise();
}

void Navigator::enter(QWidget* widget, Transition transition) {
  if (transitionMs_ <= 0 || transition == Transition::Standard || transition == Transition::None) {
    widget->move(0, 0);
    return;
  }
  const QPoint start =
      transition == Transition::SlideFromRight ? QPoint(width(), 0) : QPoint(0, height());
  auto* animation = new QPropertyAnimation(widget, "pos", widget);
  animation->setDuration(transitionMs_);
  animation->setEasingCurve(QEasingCurve::Linear);
  animation->setStartValue(start);
  animation->setEndValue(QPoint(0, 0));
  widget->move(start);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Navigator::leave(QWidget* widget, Transition transition) {
  if (widget == nullptr) return;
  focusBefore_.remove(widget);
  if (transitionMs_ <= 0 || transition == Transition::Standard || transition == Transition::None) {
    widget->hide();
    widget->deleteLater();
    return;
  }
  const QPoint end =
      transition == Transition::SlideFromRight ? QPoint(width(), 0) : QPoint(0, height());
  widget->raise();
  auto* animation = new QPropertyAnimation(widget, "pos", widget);
  animation->setDuration(transitionMs_);
  animation->setEasingCurve(QEasingCurve::Linear);
  animation->setStartValue(widget->pos());
  animation->setEndValue(end);
  connect(animation, &QAbstractAnimation::finished, widget, &QObject::deleteLater);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Navigator::push(QWidget* widget, const QString& name, Transition transition, bool overlay) {
  {
    // A control of the new route that takes the focus as it is shown is not one a lower overlay
    // must take it back from.
    const QScopedValueRollback changing(changing_, true);
    focusBefore_.insert(widget, window()->focusWidget());
    attach(widget);
    widget->setProperty("rododezTransition", static_cast<int>(transition));
    stack_.push_back(Route{name, widget, overlay});
    enter(widget, transition);
    updateVisibility();
  }
  if (overlay) focusIntoHolder();
  Q_EMIT stackChanged();
}

void Navigator::pop() {
  if (stack_.empty()) return;
  Route top = stack_.back();
  stack_.pop_back();
  const auto transition =
      static_cast<Transition>(top.widget ? top.widget->property("rododezTransition").toInt() : 0);
  updateVisibility();
  handFocusBack(top.widget);
  leave(top.widget, transition);
  Q_EMIT stackChanged();
}

void Navigator::handFocusBack(QWidget* left) {
  const QPointer<QWidget> before = focusBefore_.take(left);
  QWidget* top = currentWidget();
  QWidget* focused = window()->focusWidget();
  if (left == nullptr || top == nullptr || focused == nullptr ||
      (focused != left && !left->isAncestorOf(focused))) {
    return;
  }
  // At once, not when the route is hidden at the end of its exit: until then keys would still
  // reach it. Back to what held the focus before the route came, when that is still there;
  // otherwise (and never to logout) to the first control of the route now on top.
  if (before && (before == top || top->isAncestorOf(before)) && before->isVisible() &&
      before->isEnabled() && !kit::isNoFocusReturn(before)) {
    before->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (!kit::restFocusIn(top)) top->setFocus(Qt::OtherFocusReason);
}

QWidget* Navigator::keyboardHolder() const {
  if (stack_.empty()) return nullptr;
  const Route& top = stack_.back();
  if (!top.overlay || !top.widget || !top.widget->isVisibleTo(this)) return nullptr;
  return top.widget;
}

void Navigator::focusIntoHolder() {
  QWidget* holder = keyboardHolder();
  if (holder == nullptr) return;
  const QWidget* focused = window()->focusWidget();
  if (focused != nullptr && (focused == holder || holder->isAncestorOf(focused))) return;
  // The overlay itself, not its first control: a Return meant for the control below presses
  // nothing, and the first Tab goes to the overlay's first control.
  holder->setFocus(Qt::OtherFocusReason);
}

void Navigator::keepFocusOnHolder(QWidget* old, QWidget* now) {
  if (changing_ || now == nullptr || !isAncestorOf(now)) return;
  QWidget* holder = keyboardHolder();
  if (holder == nullptr || now == holder || holder->isAncestorOf(now)) return;
  // A covered route took the focus (a page putting it into its field after a popup came): that
  // is where it goes once the overlay has gone, and until then it stays on the overlay.
  focusBefore_.insert(holder, now);
  if (old != nullptr && (old == holder || holder->isAncestorOf(old)) && old->isVisible() &&
      old->isEnabled()) {
    old->setFocus(Qt::OtherFocusReason);
  } else {
    holder->setFocus(Qt::OtherFocusReason);
  }
}

void Navigator::cycleInHolder(QWidget* holder, bool next) {
  if (kit::cycleFocusWithin(holder, next)) return;
  // Nothing inside takes the focus (a loading dialog): the overlay keeps it.
  holder->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool Navigator::focusNextPrevChild(bool next) {
  QWidget* holder = keyboardHolder();
  if (holder == nullptr) return QWidget::focusNextPrevChild(next);
  cycleInHolder(holder, next);
  return true;
}

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
  // With nothing focused (a Tab on the onboarding route drops the focus) the window takes the
  // keys, and its own Tab handling would go round every control of the window.
  if (watched == watchedWindow_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    const QWidget* focused = window()->focusWidget();
    QWidget* holder = keyboardHolder();
    if (tab && holder != nullptr && (focused == nullptr || isAncestorOf(focused)) &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      cycleInHolder(holder, key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool Navigator::maybePop() {
  if (stack_.size() <= 1) return false;
  pop();
  return true;
}

void Navigator::popUntil(const RoutePredicate& test) {
  while (stack_.size() > 1 && !test(stack_.back().name)) pop();
}

void Navigator::replaceTop(QWidget* widget, const QString& name, Transition transition) {
  if (!stack_.empty()) {
    Route top = stack_.back();
    stack_.pop_back();
    leave(top.widget, Transition::None);
  }
  push(widget, name, transition);
}

void Navigator::replaceAll(std::vector<Route> routes, Transition transition) {
  for (Route& old : stack_) leave(old.widget, Transition::None);
  stack_.clear();
  for (std::size_t i = 0; i < routes.size(); ++i) {
    attach(routes[i].widget);
    routes[i].widget->setProperty("rododezTransition", static_cast<int>(transition));
    stack_.push_back(routes[i]);
    if (i + 1 == routes.size()) enter(routes[i].widget, transition);
  }
  updateVisibility();
  Q_EMIT stackChanged();
}

void Navigator::pushAndRemoveUntil(QWidget* widget, const QString& name, Transition transition,
                                   const RoutePredicate& keep) {
  while (!stack_.empty() && !keep(stack_.back().name)) {
    Route below = stack_.back();
    stack_.pop_back();
    leave(below.widget, Transition::None);
  }
  push(widget, name, transition);
}

QStringList Navigator::routeNames() const {
  QStringList names;
  for (const Route& route : stack_) names.append(route.name);
  return names;
}

QString Navigator::currentName() const { return stack_.empty() ? QString() : stack_.back().name; }

QWidget* Navigator::currentWidget() const {
  return stack_.empty() ? nullptr : stack_.back().widget.data();
}

bool Navigator::contains(const RoutePredicate& test) const {
  return std::any_of(stack_.begin(), stack_.end(),
                     [&test](const Route& route) { return test(route.name); });
}

QList<QWidget*> Navigator::routeWidgets() const {
  QList<QWidget*> widgets;
  for (const Route& route : stack_) widgets.append(route.widget.data());
  return widgets;
}

bool Navigator::remove(QWidget* widget) {
  if (widget == nullptr) return false;
  const auto found = std::find_if(stack_.begin(), stack_.end(),
                                  [widget](const Route& route) { return route.widget == widget; });
  if (found == stack_.end()) return false;
  if (std::next(found) == stack_.end()) {
    pop();
    return true;
  }
  stack_.erase(found);
  updateVisibility();
  leave(widget, Transition::None);
  Q_EMIT stackChanged();
  return true;
}

void Navigator::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  for (const Route& route : stack_) {
    if (route.widget) route.widget->resize(event->size());
  }
}

void Navigator::updateVisibility() {
  // Everything from the top-most page upwards is visible; pages below it are hidden.
  bool covered = false;
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    if (!it->widget) continue;
    it->widget->setVisible(!covered);
    if (!covered) it->widget->raise();
    if (!it->overlay) covered = true;
  }
  // Raise in stack order so overlays lie over the pages below them. Visible as far as the
  // navigator goes: while the navigator itself is out of sight (behind the offline view), a
  // dialog pushed meanwhile still has to lie over its page once the navigator is shown again.
  for (const Route& route : stack_) {
    if (route.widget && route.widget->isVisibleTo(this)) route.widget->raise();
  }
}

}  // namespace rododez::framework
