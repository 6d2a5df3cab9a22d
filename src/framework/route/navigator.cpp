#include "framework/route/navigator.h"

#include "kit/scale/size_scale_wrapper.h"
#include "kit/utils/wla_accessibility.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace rododez::framework {

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                        [this](QWidget* old, QWidget* now) { keepFocusOnTop(old, now); });
  // Keys reach the window's handle before any widget: that is where queued ones are told apart.
  qApp->installEventFilter(this);
}

Navigator::~Navigator() {
  // A navigator that is a window of its own changes the focus as QWidget's destructor closes it,
  // when nothing of the navigator is left to keep it.
  disconnect(focusWatch_);
  qApp->removeEventFilter(this);
  // The routes go while the navigator is still whole, from the top down, and with the stack
  // already empty: a route that closes another as it goes (a page closing its sheet) finds
  // nothing left to remove instead of a navigator whose members are gone.
  const std::vector<Route> routes = std::exchange(stack_, {});
  for (auto route = routes.rbegin(); route != routes.rend(); ++route) delete route->widget.data();
}

namespace {
constexpr const char* kEscapeDismissible = "rododezEscapeDismissible";
constexpr const char* kStartsItsRoute = "rododezStartsItsRoute";
}  // namespace

void Navigator::setStartsOn(QWidget* control) {
  if (control != nullptr) control->setProperty(kStartsItsRoute, true);
}

QWidget* Navigator::namedStart(QWidget* route) const {
  if (route == nullptr) return nullptr;
  for (QWidget* control : route->findChildren<QWidget*>()) {
    if (control->property(kStartsItsRoute).toBool() && canHandFocusTo(control, route)) {
      return control;
    }
  }
  return nullptr;
}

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
  startFocus_.remove(widget);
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

void Navigator::pushRoute(QWidget* widget, const QString& name, Transition transition,
                          bool overlay) {
  focusBefore_.insert(widget, window()->focusWidget());
  attach(widget);
  widget->setProperty("rododezTransition", static_cast<int>(transition));
  stack_.push_back(Route{name, widget, overlay});
  enter(widget, transition);
}

void Navigator::push(QWidget* widget, const QString& name, Transition transition, bool overlay) {
  {
    // A control of the new route that takes the focus as it is shown is not one a lower overlay
    // must take it back from.
    const QScopedValueRollback changing(changing_, true);
    pushRoute(widget, name, transition, overlay);
    updateVisibility();
  }
  arrive(widget);
  dropQueuedKeys();
  Q_EMIT stackChanged();
}

void Navigator::pop() {
  if (stack_.empty()) return;
  Route top = stack_.back();
  stack_.pop_back();
  const auto transition =
      static_cast<Transition>(top.widget ? top.widget->property("rododezTransition").toInt() : 0);
  {
    const QScopedValueRollback changing(changing_, true);
    updateVisibility();
  }
  handFocusBack(top.widget);
  leave(top.widget, transition);
  dropQueuedKeys();
  Q_EMIT stackChanged();
}

bool Navigator::canHandFocusTo(const QWidget* widget, const QWidget* scope) const {
  // Shown as far as the navigator goes: behind a covering view nothing of it is visible.
  return widget != nullptr && scope != nullptr &&
         (widget == scope || scope->isAncestorOf(widget)) && widget->isVisibleTo(this) &&
         widget->isEnabled() && !kit::isNoFocusReturn(widget);
}

QWidget* Navigator::startOf(QWidget* route) const {
  QWidget* start = startFocus_.value(route).data();
  return canHandFocusTo(start, route) ? start : route;
}

void Navigator::arrive(QWidget* route) {
  if (route == nullptr || currentWidget() != route) return;
  QWidget* focused = window()->focusWidget();
  QWidget* named = namedStart(route);
  if (named != nullptr) {
    startFocus_.insert(route, named);
  } else if (focused != nullptr && route->isAncestorOf(focused)) {
    // Only the route's own controls can have taken the focus as it came: the change kept Qt from
    // handing it on from the routes it hid.
    startFocus_.insert(route, focused);
  }
  settleFocus(startOf(route));
  // Seen at once, also when a pointer opened the route: the customer's next key acts there.
  if (named != nullptr && window()->focusWidget() == named) kit::showFocusRing(named);
}

void Navigator::settleFocus(QWidget* target) {
  QWidget* top = currentWidget();
  if (top == nullptr) return;
  if (!canHandFocusTo(target, top)) target = startOf(top);
  QWidget* holder = keyboardHolder();
  if (holder != nullptr && holder != top && !holder->isAncestorOf(target)) {
    // Covered: the covering view keeps the focus and hands it there when it goes.
    focusBefore_.insert(holder, target);
    focusIntoHolder();
    return;
  }
  if (window()->focusWidget() != target) target->setFocus(Qt::OtherFocusReason);
}

void Navigator::handFocusBack(QWidget* left) {
  const QPointer<QWidget> before = focusBefore_.take(left);
  QWidget* top = currentWidget();
  if (left == nullptr || top == nullptr) return;
  QWidget* focused = window()->focusWidget();
  const bool inLeft = focused != nullptr && (focused == left || left->isAncestorOf(focused));
  const bool settled = focused != nullptr && !inLeft && focused->isVisible();
  if (settled) return;
  // At once, not when the route is hidden at the end of its exit: until then keys would still
  // reach it. Back to what held the focus before the route came, when that is still there (and
  // never to logout); otherwise where the route now on top starts.
  settleFocus(before.data());
}

void Navigator::cover(QWidget* view) {
  if (view == nullptr || cover_ == view) return;
  if (cover_) uncover(cover_);
  cover_ = view;
  focusBefore_.insert(view, window()->focusWidget());
  focusIntoHolder();
}

void Navigator::uncover(QWidget* view) {
  if (view == nullptr || cover_ != view) return;
  const QPointer<QWidget> before = focusBefore_.take(view);
  cover_ = nullptr;
  QWidget* focused = window()->focusWidget();
  const bool onView = focused != nullptr && (focused == view || view->isAncestorOf(focused));
  if (focused != nullptr && !onView && focused->isVisible()) return;
  if (QWidget* holder = keyboardHolder()) {
    // An overlay came on top meanwhile: it holds the keyboard now.
    if (canHandFocusTo(before, holder)) {
      before->setFocus(Qt::OtherFocusReason);
    } else {
      focusIntoHolder();
    }
    return;
  }
  settleFocus(before.data());
}

QWidget* Navigator::keyboardHolder() const {
  if (cover_ && !cover_->isHidden()) return cover_;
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

void Navigator::keepFocusOnTop(QWidget* old, QWidget* now) {
  if (changing_ || now == nullptr || !isAncestorOf(now)) return;
  QWidget* holder = keyboardHolder();
  QWidget* top = holder != nullptr ? holder : currentWidget();
  if (top == nullptr || now == top || top->isAncestorOf(now)) return;
  // A covered route took the focus (a page putting it into its field after a popup came, or
  // while the page it opened lies over it): that is where it goes once what lies over it has
  // gone, and until then the focus stays on top. A route leaving the stack (a page going with
  // its work still under way) gets nothing.
  const bool onStack = std::any_of(stack_.begin(), stack_.end(), [now](const Route& route) {
    return route.widget && (route.widget == now || route.widget->isAncestorOf(now));
  });
  if (onStack) focusBefore_.insert(top, now);
  if (old != nullptr && (old == top || top->isAncestorOf(old)) && old->isVisible() &&
      old->isEnabled()) {
    old->setFocus(Qt::OtherFocusReason);
  } else if (holder != nullptr) {
    holder->setFocus(Qt::OtherFocusReason);
  } else {
    QWidget* start = startOf(top);
    start->setFocus(Qt::OtherFocusReason);
  }
}

void Navigator::cycleInHolder(QWidget* holder, bool next) {
  if (kit::cycleFocusWithin(holder, next)) return;
  // Nothing inside takes the focus (a loading dialog): the overlay keeps it.
  holder->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool Navigator::focusNextPrevChild(bool next) {
  // Qt hands the focus of a route a change hides on to whatever control comes next, often a
  // header's icon on the route now on top; the change places the focus itself once done.
  if (changing_) return true;
  if (giveUpFocusOfUnusable()) return true;
  QWidget* holder = keyboardHolder();
  if (holder == nullptr) return QWidget::focusNextPrevChild(next);
  cycleInHolder(holder, next);
  return true;
}

bool Navigator::giveUpFocusOfUnusable() {
  // Qt asks for the next control when the focused one is hidden (or something around it is) or
  // greyed out; with no other control to take it, Qt leaves it where it is, and keys still reach
  // it.
  QWidget* focused = window()->focusWidget();
  if (focused == nullptr || (focused->isVisible() && focused->isEnabled())) return false;
  QWidget* scope = nullptr;
  if (cover_ && (cover_ == focused || cover_->isAncestorOf(focused))) {
    scope = cover_;
  } else {
    for (auto route = stack_.rbegin(); route != stack_.rend(); ++route) {
      if (route->widget && route->widget->isAncestorOf(focused)) {
        scope = route->widget;
        break;
      }
    }
  }
  if (scope == nullptr) return false;
  QWidget* named = namedStart(scope);
  QWidget* target = named != nullptr ? named : scope;
  target->setFocus(Qt::OtherFocusReason);
  return true;
}

void Navigator::dropQueuedKeys() {
  if (droppingQueuedKeys_) return;
  droppingQueuedKeys_ = true;
  // Whatever the window queued before the change is handed out before the next turn of the loop.
  QTimer::singleShot(0, this, [this] { droppingQueuedKeys_ = false; });
}

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
  if (droppingQueuedKeys_ &&
      (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
      watched->isWindowType() && window()->windowHandle() == watched) {
    return true;
  }
  // With nothing focused (a Tab on the onboarding route drops the focus) the window takes the
  // keys, and its own Tab handling would go round every control of the window.
  if (watched == watchedWindow_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    const QWidget* focused = window()->focusWidget();
    QWidget* holder = keyboardHolder();
    const bool held = focused == holder || (holder != nullptr && holder->isAncestorOf(focused));
    if (tab && holder != nullptr && (focused == nullptr || held || isAncestorOf(focused)) &&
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
  {
    const QScopedValueRollback changing(changing_, true);
    if (!stack_.empty()) {
      Route top = stack_.back();
      stack_.pop_back();
      leave(top.widget, Transition::None);
    }
    pushRoute(widget, name, transition, false);
    updateVisibility();
  }
  arrive(widget);
  dropQueuedKeys();
  Q_EMIT stackChanged();
}

void Navigator::replaceAll(std::vector<Route> routes, Transition transition) {
  {
    const QScopedValueRollback changing(changing_, true);
    for (Route& old : stack_) leave(old.widget, Transition::None);
    stack_.clear();
    for (std::size_t i = 0; i < routes.size(); ++i) {
      attach(routes[i].widget);
      routes[i].widget->setProperty("rododezTransition", static_cast<int>(transition));
      stack_.push_back(routes[i]);
      if (i + 1 == routes.size()) enter(routes[i].widget, transition);
    }
    updateVisibility();
  }
  arrive(currentWidget());
  dropQueuedKeys();
  Q_EMIT stackChanged();
}

void Navigator::pushAndRemoveUntil(QWidget* widget, const QString& name, Transition transition,
                                   const RoutePredicate& keep) {
  {
    const QScopedValueRollback changing(changing_, true);
    while (!stack_.empty() && !keep(stack_.back().name)) {
      Route below = stack_.back();
      stack_.pop_back();
      leave(below.widget, Transition::None);
    }
    pushRoute(widget, name, transition, false);
    updateVisibility();
  }
  arrive(widget);
  dropQueuedKeys();
  Q_EMIT stackChanged();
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
  {
    const QScopedValueRollback changing(changing_, true);
    updateVisibility();
    leave(widget, Transition::None);
  }
  dropQueuedKeys();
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
