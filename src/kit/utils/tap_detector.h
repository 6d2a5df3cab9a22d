#pragma once

#include <QMouseEvent>
#include <functional>
#include <utility>

namespace rododez::kit {

// Turns mouse clicks into taps the way the kit counts them: a click is one tap, and the second
// click of a double click adds none, so a double click runs an action once.
class TapDetector {
 public:
  // Call from mousePressEvent / mouseDoubleClickEvent / mouseReleaseEvent; true when the release
  // is a tap inside `area`.
  void press(const QMouseEvent* event) { pressed_ = event->button() == Qt::LeftButton; }
  void doubleClick(const QMouseEvent*) {
    pressed_ = false;
    swallowNext_ = true;
  }
  [[nodiscard]] bool release(const QMouseEvent* event, const QRect& area) {
    const bool wasPressed = std::exchange(pressed_, false);
    if (std::exchange(swallowNext_, false)) return false;
    return wasPressed && event->button() == Qt::LeftButton &&
           area.contains(event->position().toPoint());
  }
  [[nodiscard]] bool isPressed() const { return pressed_; }

 private:
  bool pressed_ = false;
  bool swallowNext_ = false;
};

}  // namespace rododez::kit
