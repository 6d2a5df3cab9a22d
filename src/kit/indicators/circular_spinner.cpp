/*
 * Animates an arc by counting timer ticks in phase_ and deriving the whole picture from that
 * count. The timer runs only between the show and hide events, so a hidden spinner asks for no
 * repaints and resumes where it stopped.
 */
#include "kit/indicators/circular_spinner.h"

#include <QPainter>

#include <cmath>

namespace rododez::kit {
namespace {

constexpr int kTickMs = 16;
constexpr int kTicksPerTurn = 90;  // about 1.4 s per turn

}  // namespace

CircularSpinner::CircularSpinner(Params params, QWidget* parent)
    : WlaScaled<QWidget>(parent), params_(params) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  ticker_.setInterval(kTickMs);
  connect(&ticker_, &QTimer::timeout, this, [this] {
    // Wraps after four turns, 360 ticks, because the arc's length repeats only then; wrapping
    // earlier would make it jump.
    phase_ = (phase_ + 1) % (kTicksPerTurn * 4);
    update();
  });
}

QSize CircularSpinner::sizeHint() const {
  const int side = params_.scaled ? scaledInt(params_.boxSize) : qRound(params_.boxSize);
  return {side, side};
}

void CircularSpinner::applyScale() { setFixedSize(sizeHint()); }

void CircularSpinner::showEvent(QShowEvent* event) {
  WlaScaled<QWidget>::showEvent(event);
  ticker_.start();
}

void CircularSpinner::hideEvent(QHideEvent* event) {
  ticker_.stop();
  WlaScaled<QWidget>::hideEvent(event);
}

void CircularSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double stroke = strokeWidthNow();
  const double side = std::min(width(), height());
  // Shrunk by the stroke so the line stays inside: side 36 and stroke 4 give a 32-pixel circle
  // starting at 2.
  const QRectF box((width() - side) / 2 + stroke / 2, (height() - side) / 2 + stroke / 2,
                   side - stroke, side - stroke);
  if (params_.trackColor) {
    painter.setPen(QPen(*params_.trackColor, stroke, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(box);
  }
  // The arc turns once per kTicksPerTurn ticks while its length swings between 20 and 270 degrees.
  const double turn = static_cast<double>(phase_) / kTicksPerTurn;
  // Tick 0 gives 270 degrees, tick 90 gives 145 and tick 180 gives 20.
  const double sweep = 20 + 250 * (0.5 + 0.5 * std::cos(turn * M_PI / 2));
  const double start = 90 - 360 * turn;
  painter.setPen(QPen(params_.color, stroke, Qt::SolidLine, Qt::FlatCap));
  // Qt counts in sixteenths of a degree, anticlockwise from three o'clock, so 90 is the top and
  // the negative sweep runs clockwise.
  painter.drawArc(box, qRound(start * 16), qRound(-sweep * 16));
}

}  // namespace rododez::kit
