#pragma once

#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <utility>

#include "kit/utils/tap_detector.h"
#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_scaled.h"

namespace rododez::kit {

// Base of the menu rows (the kit's `WlaMenuItem`, the settings sheet's entries): a row made the
// tap target with `tapWholeRow` runs its action on a tap inside it (a double tap runs it once) and
// offers it to assistive technology as a menu item named after the row.
class WlaMenuRow : public WlaScaled<QWidget> {
 public:
  explicit WlaMenuRow(QWidget* parent = nullptr) : WlaScaled<QWidget>(parent) {}

 protected:
  void tapWholeRow(const QString& name, std::function<void()> onTap) {
    wholeRow_ = true;
    onTap_ = std::move(onTap);
    setCursor(Qt::PointingHandCursor);
    makeAccessibleControl(this, {.role = QAccessible::MenuItem, .name = name, .activate = [this] {
                                   if (onTap_) onTap_();
                                 }});
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (wholeRow_) taps_.press(event);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (wholeRow_) taps_.doubleClick(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (wholeRow_ && taps_.release(event, rect()) && onTap_) onTap_();
  }

 private:
  bool wholeRow_ = false;
  std::function<void()> onTap_;
  TapDetector taps_;
};

}  // namespace rododez::kit
