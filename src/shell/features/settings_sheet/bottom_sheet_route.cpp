#include "shell/features/settings_sheet/bottom_sheet_route.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "framework/route/navigator.h"

namespace rododez::shell {
namespace {

constexpr double kSheetBarrierOpacity = 0.54;

}  // namespace

QColor BottomSheetRoute::barrierColor() {
  QColor color(Qt::black);
  color.setAlphaF(static_cast<float>(kSheetBarrierOpacity));
  return color;
}

BottomSheetRoute::BottomSheetRoute(QWidget* sheet) : sheet_(sheet) {
  setObjectName(QStringLiteral("BottomSheetRoute"));
  setFocusPolicy(Qt::ClickFocus);
  sheet_->setParent(this);
  // Drags start anywhere on the sheet, also on its entries, so every view in it is watched.
  sheet_->installEventFilter(this);
  for (QWidget* child : sheet_->findChildren<QWidget*>()) child->installEventFilter(this);
}

BottomSheetRoute* BottomSheetRoute::show(framework::Navigator& navigator, QWidget* sheet) {
  auto* route = new BottomSheetRoute(sheet);
  route->navigator_ = &navigator;
  navigator.push(route, QString(), framework::Transition::SlideFromBottom, /*overlay=*/true);
  // Removed by someone else (a page that pops it, a reset of the stack): closed all the same.
  route->stackWatch_ = connect(&navigator, &framework::Navigator::stackChanged, route, [route] {
    if (route->navigator_ && !route->navigator_->routeWidgets().contains(route)) {
      route->markClosed();
    }
  });
  route->placeSheet();
  return route;
}

// The sheet and what it holds are deleted after this, by QWidget's destructor: a screen in it
// that changes the stack as it goes must not call back into a route that is no longer one. (By
// its handle: the navigator itself may be half destroyed, deleting its routes.)
BottomSheetRoute::~BottomSheetRoute() { disconnect(stackWatch_); }

BottomSheetRoute* BottomSheetRoute::of(const QWidget* widget) {
  for (auto* current = const_cast<QWidget*>(widget); current != nullptr;
       current = current->parentWidget()) {
    if (auto* route = qobject_cast<BottomSheetRoute*>(current)) return route;
  }
  return nullptr;
}

void BottomSheetRoute::markClosed() {
  closed_ = true;
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BottomSheetRoute::close() {
  if (closed_) return;
  markClosed();
  if (navigator_) navigator_->remove(this);
}

int BottomSheetRoute::sheetHeight() const { return qRound(height() * kHeightFactor); }

void BottomSheetRoute::placeSheet() {
  const int sheetHeight = this->sheetHeight();
  sheet_->setGeometry(0, height() - sheetHeight + dragOffset_, width(), sheetHeight);
}

void BottomSheetRoute::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeSheet();
}

void BottomSheetRoute::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), barrierColor());
}

// Presses that no view of the sheet took arrive here too; only those on the barrier count.
void BottomSheetRoute::mousePressEvent(QMouseEvent* event) {
  event->accept();
  barrierPressed_ = event->button() == Qt::LeftButton &&
                    !sheet_->geometry().contains(event->position().toPoint());
}

void BottomSheetRoute::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  const bool tapped = std::exchange(barrierPressed_, false) && event->button() == Qt::LeftButton &&
                      !sheet_->geometry().contains(event->position().toPoint());
  if (tapped) close();
}

bool BottomSheetRoute::eventFilter(QObject* watched, QEvent* event) {
  // A press that the view under it ignores reaches its parents too, so the same mouse event may
  // pass here more than once; each step below gives the same result every time.
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && !dragging_) {
        sheetPressed_ = true;
        pressY_ = mouse->globalPosition().y();
      }
      break;
    }
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (!sheetPressed_ || !(mouse->buttons() & Qt::LeftButton)) break;
      const int moved = qRound(mouse->globalPosition().y() - pressY_);
      if (!dragging_ && moved < QApplication::startDragDistance()) break;
      dragging_ = true;
      dragOffset_ = qMax(0, moved);
      placeSheet();
      return true;
    }
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      sheetPressed_ = false;
      if (!dragging_) break;
      // The drag ends here: the view under the pointer must not take it for a tap.
      dragging_ = false;
      if (dragOffset_ * 2 > sheetHeight()) {
        close();
      } else {
        dragOffset_ = 0;
        placeSheet();
      }
      return true;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace rododez::shell
