/*
 * Swaps the navigator for a painted offline page according to the connection state. The handler
 * owns the state machine and listens to it; onState combines each state with the login and
 * dashboard callbacks and either runs the disconnect action, switches the two widgets or does
 * nothing. Both widgets fill the same area, and one of them is hidden at a time.
 */
#include "shell/features/network_connectivity/network_connectivity_handler.h"

#include "kit/scale/size_scale_service.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace rododez::shell {
namespace {

constexpr int kInset = 10;
constexpr int kNoNetworkIconSize = 100;
constexpr int kNoNetworkGap = 50;
constexpr double kNoNetworkTextSize = 18.0;

// An outlined wireless signal, crossed out.
void paintNoSignalIcon(QPainter& painter, const QRectF& box, const QColor& color) {
  // All measures are fractions of the box, so the icon scales with it: a box of 100 gives a pen 7
  // wide.
  QPen pen(color, box.width() * 0.07, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The arcs' common centre lies a fifth of the height above the bottom edge; in a box of 100 that
  // is y = 80, with radii 14, 28 and 42.
  const QPointF centre(box.center().x(), box.bottom() - box.height() * 0.2);
  for (int arc = 1; arc <= 3; ++arc) {
    const double radius = box.width() * 0.14 * arc;
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: from 45
    // degrees over 90 degrees is the quarter that faces up.
    painter.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
                    45 * 16, 90 * 16);
  }
  painter.setBrush(color);
  painter.drawEllipse(centre, box.width() * 0.04, box.width() * 0.04);
  painter.drawLine(QPointF(box.left() + box.width() * 0.15, box.top() + box.height() * 0.15),
                   QPointF(box.right() - box.width() * 0.15, box.bottom() - box.height() * 0.1));
}

}  // namespace

NetworkDisconnectedView::NetworkDisconnectedView(QString noNetworkMessage, QColor primaryColor,
                                                 QWidget* parent)
    : QWidget(parent), message_(std::move(noNetworkMessage)), color_(std::move(primaryColor)) {
  setObjectName(QStringLiteral("NetworkDisconnectedView"));
  // Without its own background the page would let the parent show through, as paintEvent draws
  // only the icon and the text.
  setAutoFillBackground(true);
}

void NetworkDisconnectedView::setMessage(const QString& message) {
  message_ = message;
  update();
}

void NetworkDisconnectedView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect body = rect().adjusted(kInset, kInset, -kInset, -kInset);
  QFont font = painter.font();
  font.setPixelSize(static_cast<int>(kNoNetworkTextSize));
  font.setWeight(QFont::Normal);
  painter.setFont(font);
  // Measured after setFont, because boundingRect uses the painter's current font; the wrapped
  // height is needed to centre the block.
  const QRect textBounds =
      painter.boundingRect(body, Qt::AlignHCenter | Qt::TextWordWrap, message_);
  const int total = kNoNetworkIconSize + kNoNetworkGap + textBounds.height();
  // Centres icon, gap and text as one block. With a widget 620 high and text 44 high, the body is
  // 600 and the total 194, so top is 10 + 203 = 213 and the text starts at 363.
  const int top = body.top() + (body.height() - total) / 2;
  paintNoSignalIcon(painter,
                    QRectF(body.center().x() - kNoNetworkIconSize / 2.0, top, kNoNetworkIconSize,
                           kNoNetworkIconSize),
                    color_);
  // The icon left its wide pen on the painter, so the pen is set anew for the text.
  painter.setPen(color_);
  painter.drawText(QRect(body.left(), top + kNoNetworkIconSize + kNoNetworkGap, body.width(),
                         textBounds.height()),
                   Qt::AlignHCenter | Qt::TextWordWrap, message_);
}

// Needs a non-null child, which it reparents to itself. The offline view and the state machine are
// built from options_, so options_ must stay declared before them.
NetworkConnectivityHandler::NetworkConnectivityHandler(Options options, framework::Navigator* child,
                                                       QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      child_(child),
      offline_(new NetworkDisconnectedView(options_.noNetworkMessage, options_.primaryColor, this)),
      bloc_(std::make_unique<NetworkConnectivityBloc>(options_.api)) {
  child_->setParent(this);
  // An explicit hide keeps the view from appearing together with its parent, and gives onState its
  // starting point.
  offline_->hide();
  states_ = bloc_->listen([this](const NetworkConnectivityState& state) { onState(state); });
}

// Also false while the handler itself is not on screen, unlike the isHidden test in onState.
bool NetworkConnectivityHandler::showsOfflineView() const { return offline_->isVisible(); }

// A lost connection runs onDisconnected when the user is logged in, and shows the offline view
// when not logged in and the dashboard is open. An empty login or dashboard callback counts as
// false. Any other state brings the navigator back.
void NetworkConnectivityHandler::onState(const NetworkConnectivityState& state) {
  const bool loggedIn = options_.isUserLoggedIn && options_.isUserLoggedIn();
  const bool disconnected = std::holds_alternative<NetworkDisconnected>(state);
  // Stands before the early return, so every disconnected state runs it again, even if the view
  // does not change.
  if (loggedIn && disconnected && options_.onDisconnected) options_.onDisconnected();
  const bool offline =
      !loggedIn && disconnected && options_.isDashboardOpen && options_.isDashboardOpen();
  // isHidden reports the view's own flag whatever its parents do, so the comparison holds before
  // the window is shown. Leaving here when nothing changes keeps cover and uncover paired.
  if (offline == !offline_->isHidden()) return;
  // The navigator stays alive behind the offline view, with its route stack unchanged. The view
  // takes the keyboard before the navigator goes out of sight, and hands it back once the
  // navigator is shown again.
  if (offline) {
    offline_->show();
    offline_->raise();
    child_->cover(offline_);
    child_->hide();
  } else {
    child_->show();
    child_->uncover(offline_);
    offline_->hide();
  }
}

void NetworkConnectivityHandler::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the two, so both get the full area, the hidden one too, and a switch needs
  // no resize.
  child_->setGeometry(rect());
  offline_->setGeometry(rect());
}

}  // namespace rododez::shell
