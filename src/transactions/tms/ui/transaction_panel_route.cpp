/*
 * Puts a transaction panel over the routed pages, either on a sheet along the bottom or inside a
 * dialog card, and sizes and paints the white surface under it. showTransactionPanel picks the
 * form. The sheet is pushed onto the navigator as an overlay and places its panel again at each
 * resize, while the card states its wanted size through sizeHint. Both forms refuse Escape: the
 * sheet through an event filter on the whole application, the dialog through a setting of its
 * route.
 */
#include "transactions/tms/ui/transaction_panel_route.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "framework/route/navigator.h"
#include "kit/scale/size_scale_service.h"
#include "shell/core/widgets/dialog_route.h"
#include "transactions/tms/ui/transaction_token_panel.h"

namespace rododez::transactions {
namespace {

constexpr double kBarrierOpacity = 0.6;
constexpr double kDialogWidth = 380;         // x S
constexpr double kDialogHeightFactor = 0.8;  // of the window

}  // namespace

bool isBottomSheetPresentation(const QString& tmsType) {
  return tmsType.compare(QLatin1String("bottomsheet"), Qt::CaseInsensitive) == 0;
}

TransactionSheetRoute::TransactionSheetRoute(QWidget* panel) : panel_(panel) {
  setObjectName(QStringLiteral("TransactionSheetRoute"));
  // Holds the focus while open (so keys never reach the dashboard below) but is no Tab stop.
  setFocusPolicy(Qt::ClickFocus);
  panel_->setParent(this);
  // Taken before the application-wide key handling, which would close the top route on Escape.
  qApp->installEventFilter(this);
}

TransactionSheetRoute* TransactionSheetRoute::show(framework::Navigator& navigator,
                                                   QWidget* panel) {
  auto* route = new TransactionSheetRoute(panel);
  // The Escape filter is already installed by now but tests navigator_ first, so it lets keys
  // through until this pointer is set.
  route->navigator_ = &navigator;
  // The navigator gives it the keyboard; a button inside that took the focus as it was shown (a
  // result's one button) keeps it, so Enter presses it.
  navigator.push(route, QString(), framework::Transition::SlideFromBottom, /*overlay=*/true);
  route->placePanel();
  return route;
}

void TransactionSheetRoute::placePanel() {
  // In a window 800 high the sheet takes 720 and starts at y = 80. The offset is the height less
  // the rounded sheet height, so rounding leaves no gap at the bottom.
  const int sheetHeight = qRound(height() * kHeightFactor);
  panel_->setGeometry(0, height() - sheetHeight, width(), sheetHeight);
}

void TransactionSheetRoute::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placePanel();
}

void TransactionSheetRoute::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor barrier(Qt::black);
  barrier.setAlphaF(static_cast<float>(kBarrierOpacity));
  painter.fillRect(rect(), barrier);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath sheet;
  sheet.addRoundedRect(QRectF(panel_->geometry()), kRadius, kRadius);
  painter.fillPath(sheet, Qt::white);
}

// An accepted press is not passed on to the parent widget, so a tap on the barrier ends here.
void TransactionSheetRoute::mousePressEvent(QMouseEvent* event) { event->accept(); }

bool TransactionSheetRoute::eventFilter(QObject* watched, QEvent* event) {
  // Press and release are both swallowed, but only while this sheet is the navigator's current
  // widget, so a route opened above it still gets its Escape.
  if ((event->type() == QEvent::KeyRelease || event->type() == QEvent::KeyPress) &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && navigator_ &&
      navigator_->currentWidget() == this) {
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

TransactionDialogCard::TransactionDialogCard(QWidget* panel) : panel_(panel) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panel_);
}

QSize TransactionDialogCard::sizeHint() const {
  const QWidget* top = parentWidget() != nullptr ? parentWidget() : this;
  const double scale = kit::SizeScaleService::getSizeScaleFactor(this);
  const int width = qRound(kDialogWidth * scale);
  // TransactionTokenPanel sets this property when its popup replaces the transaction. The card
  // then takes the height the panel needs at this width, or the panel's size hint when it reports
  // no height for width. Without the property, a parent 1000 high gives a card 800 high.
  if (panel_->property(kCompactProperty).toBool()) {
    return {width, panel_->heightForWidth(width) > 0 ? panel_->heightForWidth(width)
                                                     : panel_->sizeHint().height()};
  }
  return {width, qRound(top->height() * kDialogHeightFactor)};
}

void TransactionDialogCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), TransactionSheetRoute::kRadius,
                      TransactionSheetRoute::kRadius);
  painter.fillPath(path, Qt::white);
}

QWidget* showTransactionPanel(framework::Navigator& navigator, QWidget* panel, bool bottomSheet) {
  if (bottomSheet) return TransactionSheetRoute::show(navigator, panel);
  shell::DialogRoute* route =
      shell::DialogRoute::show(navigator, new TransactionDialogCard(panel), kDialogWidth);
  route->setEscapeDismissible(false);
  return route;
}

}  // namespace rododez::transactions
