#include "shell/core/services/focus_wrapper.h"

#include "shell/route/app_router.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <utility>

namespace rododez::shell {
namespace {

const QString kOnboardingRoute = QStringLiteral("TrelluRoute");

}  // namespace

FocusWrapper::FocusWrapper(Params params, QWidget* parent)
    : QWidget(parent),
      child_(params.child),
      router_(params.router),
      isLoadingIndicatorShown_(std::move(params.isLoadingIndicatorShown)) {
  setFocusPolicy(Qt::NoFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child_ != nullptr) layout->addWidget(child_);
  QCoreApplication::instance()->installEventFilter(this);
}

void FocusWrapper::setChild(QWidget* child) {
  if (child == child_) return;
  if (child_ != nullptr) layout()->removeWidget(child_);
  child_ = child;
  if (child_ != nullptr) {
    layout()->addWidget(child_);
    child_->show();
  }
}

QString FocusWrapper::currentPageName() const {
  // Dialogs are not pages of the route table: the current route is the top named one.
  if (router_ == nullptr) return {};
  const QStringList names = router_->stackNames();
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!it->isEmpty()) return *it;
  }
  return {};
}

bool FocusWrapper::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type != QEvent::KeyRelease && type != QEvent::KeyPress) || !watched->isWidgetType())
    return false;
  // Each key is taken once, at the view it is sent to (the focused one, or the window when
  // nobody holds the focus), not again while it rises through the parents.
  auto* receiver = static_cast<QWidget*>(watched);
  QWidget* top = window();
  QWidget* focused = top->focusWidget();
  if (receiver->window() != top || receiver != (focused != nullptr ? focused : top)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (type == QEvent::KeyPress) {
    tabPressed(key, focused);
  } else {
    handleKeyEvent(key);
  }
  return false;
}

void FocusWrapper::tabPressed(QKeyEvent* event, QWidget* focused) {
  if (event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) return;
  if (!currentPageName().contains(kOnboardingRoute)) return;
  if (focused != nullptr) {
    // A new Tab: where the customer saw the focus before it moves it, should its release drop it.
    if (!event->isAutoRepeat()) keepOnRelease_ = false;
    if (isAncestorOf(focused)) tabOrigin_ = focused;
    return;
  }
  // Nothing holds the focus, as after a dropping Tab: this Tab takes it back into the page's
  // order, one step on from where the customer last saw it (without that place, the first or
  // last control of the page), and its release leaves it there. Otherwise every Tab would land on
  // the first control and be dropped again, and no key could ever reach the page.
  if (event->isAutoRepeat()) return;
  keepOnRelease_ = true;
  QWidget* from = resumeFrom_.data();
  resumeFrom_.clear();
  if (from != nullptr && from->isVisible() && from->isEnabled() && isAncestorOf(from)) {
    // The toolkit's own Tab handling, which this press goes on to, moves on from there.
    from->setFocus(Qt::OtherFocusReason);
  }
}

void FocusWrapper::handleKeyEvent(QKeyEvent* event) {
  if (event->type() != QEvent::KeyRelease || event->isAutoRepeat()) return;
  if (event->key() == Qt::Key_Escape) {
    escapeReleased();
  } else if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
    tabReleased();
  }
}

void FocusWrapper::escapeReleased() {
  if (router_ == nullptr) return;
  if (currentPageName().contains(kOnboardingRoute)) return;
  if (isLoadingIndicatorShown_ && isLoadingIndicatorShown_()) return;
  // A route whose own buttons decide when it closes (the mandatory update, the panel that leads
  // on after an activation) is not dismissed.
  framework::Navigator* navigator = router_->navigator();
  if (navigator != nullptr &&
      !framework::Navigator::isEscapeDismissible(navigator->currentWidget()))
    return;
  router_->maybePop();
}

void FocusWrapper::tabReleased() {
  QWidget* origin = tabOrigin_.data();
  tabOrigin_.clear();
  if (std::exchange(keepOnRelease_, false)) return;
  if (!currentPageName().contains(kOnboardingRoute)) return;
  QWidget* focused = window()->focusWidget();
  if (focused == nullptr || !isAncestorOf(focused)) return;
  resumeFrom_ = origin != nullptr ? origin : focused;
  focused->clearFocus();
}

}  // namespace rododez::shell
