/*
 * Builds the bar at the foot of the settings sheet, a child label over a button that paintEvent
 * draws itself. buttonRect is the one source of the button's place: label, painting and tap
 * testing all ask it, so they stay in step. Mouse taps pass through taps_, while activation by
 * accessibility calls the same onPressed directly; both do nothing when it is absent.
 */
#include "shell/features/settings_sheet/logout_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "kit/texts/wla_text_view.h"
#include "kit/utils/wla_accessibility.h"
#include "shell/features/settings_sheet/sheet_label.h"

namespace rododez::shell {
namespace {

constexpr double kTopLineWidth = 0.5;
constexpr int kInsetHorizontal = 20;
constexpr int kInsetVertical = 15;
constexpr int kLogoutButtonHeight = 44;
constexpr double kButtonRadius = 8;
constexpr int kButtonMargin = 40;  // inside the button, left and right of the label
constexpr double kLabelSize = 15;  // in the screen-size adapter's unit

}  // namespace

LogoutButton::LogoutButton(Params params, QWidget* parent)
    : kit::WlaScaled<QWidget>(parent), params_(std::move(params)) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  label_ = makeSheetLabel(params_.label, params_.labelColor, kLabelSize, this);
  kit::makeAccessibleControl(
      this, {.role = QAccessible::Button, .name = params_.label, .activate = [this] {
               if (params_.onPressed) params_.onPressed();
             }});
}

// The button is as wide as its label plus margins, but leaves the inset free on both sides. In a
// bar 400 wide with a label of 60, natural is 140 and available 360, giving a button 140 wide at x
// 130, y 15.
QRect LogoutButton::buttonRect() const {
  const int available = qMax(0, width() - 2 * kInsetHorizontal);
  const int natural = label_->sizeHint().width() + 2 * kButtonMargin;
  const int buttonWidth = qMin(natural, available);
  return {(width() - buttonWidth) / 2, (height() - kLogoutButtonHeight) / 2, buttonWidth,
          kLogoutButtonHeight};
}

void LogoutButton::placeLabel() {
  label_->setGeometry(buttonRect().adjusted(kButtonMargin, 0, -kButtonMargin, 0));
}

void LogoutButton::resizeEvent(QResizeEvent* event) {
  kit::WlaScaled<QWidget>::resizeEvent(event);
  placeLabel();
}

// The button's width follows the label's size hint, so a new scale needs a new placement even when
// the bar keeps its size.
void LogoutButton::applyScale() { placeLabel(); }

void LogoutButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(QRectF(0, 0, width(), kTopLineWidth), Qt::black);
  QPainterPath button;
  button.addRoundedRect(QRectF(buttonRect()), kButtonRadius, kButtonRadius);
  painter.fillPath(button, params_.buttonColor);
}

void LogoutButton::mousePressEvent(QMouseEvent* event) {
  // The bar is larger than its button: a press beside it is not handed to taps_, and the release
  // is tested against the same rectangle.
  if (buttonRect().contains(event->position().toPoint())) taps_.press(event);
}

void LogoutButton::mouseDoubleClickEvent(QMouseEvent* event) { taps_.doubleClick(event); }

void LogoutButton::mouseReleaseEvent(QMouseEvent* event) {
  if (taps_.release(event, buttonRect()) && params_.onPressed) params_.onPressed();
}

}  // namespace rododez::shell
