/*
 * Shows a card centred above the current screen. DialogRoute is the full-size overlay that the
 * Navigator holds; it paints the barrier and places the card by hand, since it has no layout of
 * its own, which is why placement runs again after each resize or layout request. AlertDialogCard
 * is a ready-made card of title, content and a block of buttons.
 */
#include "shell/core/widgets/dialog_route.h"

#include "framework/route/navigator.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace rododez::shell {
namespace {

constexpr QRgb kBarrier = 0xFF0D1523;
constexpr double kDialogBarrierOpacity = 0.24;
constexpr QRgb kDivider = 0xFFD1D1D6;

QWidget* divider(Qt::Orientation orientation) {
  auto* line = new QWidget;
  // A plain QWidget paints no background of its own without this, and the line would be invisible.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(kDivider));
  line->setPalette(palette);
  if (orientation == Qt::Horizontal) {
    line->setFixedHeight(1);
  } else {
    line->setFixedWidth(1);
  }
  return line;
}

}  // namespace

QColor DialogRoute::barrierColor() {
  QColor color = QColor::fromRgba(kBarrier);
  // Replaces the opaque alpha of kBarrier, so the screen below shines through.
  color.setAlphaF(static_cast<float>(kDialogBarrierOpacity));
  return color;
}

// The card must not be null. It becomes a child of the route and is destroyed with it.
DialogRoute::DialogRoute(QWidget* card, double cardWidth) : card_(card), cardWidth_(cardWidth) {
  setObjectName(QStringLiteral("DialogRoute"));
  setFocusPolicy(Qt::ClickFocus);
  card_->setParent(this);
}

DialogRoute* DialogRoute::show(framework::Navigator& navigator, QWidget* card, double cardWidth) {
  auto* route = new DialogRoute(card, cardWidth);
  navigator.push(route, QString(), framework::Transition::None, /*overlay=*/true);
  // Placed after the push, once the route is in the navigator, without relying on a resize event
  // to arrive.
  route->placeCard();
  return route;
}

bool DialogRoute::isEscapeDismissible() const {
  return framework::Navigator::isEscapeDismissible(this);
}

void DialogRoute::setEscapeDismissible(bool dismissible) {
  framework::Navigator::setEscapeDismissible(this, dismissible);
}

void DialogRoute::close() {
  for (QWidget* parent = parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
    if (auto* navigator = qobject_cast<framework::Navigator*>(parent)) {
      // Names this route instead of popping the top one, so the call is about this dialog even
      // when another lies above it. A route that is in no navigator is left as it is.
      navigator->remove(this);
      return;
    }
  }
}

DialogRoute* DialogRoute::of(const QWidget* widget) {
  // The search starts at the widget itself, so a route finds itself, and the nearest route wins. A
  // null widget gives null.
  for (auto* current = const_cast<QWidget*>(widget); current != nullptr;
       current = current->parentWidget()) {
    if (auto* route = qobject_cast<DialogRoute*>(current)) return route;
  }
  return nullptr;
}

void DialogRoute::placeCard() {
  const double scale = kit::SizeScaleService::getSizeScaleFactor(this);
  // The card keeps at least 24 x S free on either side. At S = 1 a card of 400 in a route 360 wide
  // gets 360 - 48 = 312; in a route 800 wide it gets its full 400 and starts at x = 200.
  const int width =
      qMin(qRound(cardWidth_ * scale), qMax(0, this->width() - 2 * qRound(24 * scale)));
  // The style has to be applied before measuring, as it can change fonts and with them the height.
  card_->ensurePolished();
  const int height =
      card_->hasHeightForWidth() ? card_->heightForWidth(width) : card_->sizeHint().height();
  card_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void DialogRoute::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), barrierColor());
}

void DialogRoute::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCard();
}

// Taps on the barrier do nothing, and they never reach the routes below.
void DialogRoute::mousePressEvent(QMouseEvent* event) { event->accept(); }
void DialogRoute::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

bool DialogRoute::event(QEvent* event) {
  // The card's height follows its content (wrapped texts, live progress lines).
  if (event->type() == QEvent::LayoutRequest) placeCard();
  return QWidget::event(event);
}

AlertDialogCard::AlertDialogCard(QWidget* title, QWidget* content, QList<QWidget*> actions,
                                 Style style, QWidget* parent)
    : kit::WlaScaled<QWidget>(parent), actions_(std::move(actions)), style_(style) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // The texts have a layout of their own so that the padding applies to them alone; dividers and
  // buttons reach the card's edges.
  body_ = new QVBoxLayout;
  if (title != nullptr) body_->addWidget(title);
  if (content != nullptr) body_->addWidget(content);
  outer->addLayout(body_);
  if (!actions_.isEmpty()) {
    outer->addWidget(divider(Qt::Horizontal));
    // One or two actions stand side by side, three or more are stacked.
    const bool row = actions_.size() <= 2;
    auto* buttons = row ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    for (qsizetype i = 0; i < actions_.size(); ++i) {
      // Dividers go only between buttons: three actions get two.
      if (i > 0) buttons->addWidget(divider(row ? Qt::Vertical : Qt::Horizontal));
      // The stretch of 1 shares the room among the buttons, while the dividers keep their one
      // pixel. Adding a button also makes it a child of the card.
      buttons->addWidget(actions_[i], 1);
    }
    outer->addLayout(buttons);
  }
}

void AlertDialogCard::applyScale() {
  const QMarginsF& padding = style_.padding;
  // Computed from the unscaled style each time, so repeated changes of S do not add up.
  body_->setContentsMargins(scaledInt(padding.left()), scaledInt(padding.top()),
                            scaledInt(padding.right()), scaledInt(padding.bottom()));
  body_->setSpacing(scaledInt(style_.titleGap));
}

void AlertDialogCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), style_.radius, style_.radius);
  // Only the background is rounded; child widgets are not clipped to this path.
  painter.fillPath(path, style_.background);
}

}  // namespace rododez::shell
