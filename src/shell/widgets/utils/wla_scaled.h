#pragma once

#include <QEvent>
#include <QWidget>

#include "shell/core/services/size_scale_service.h"

namespace rododez::shell {

// Sent by SizeScaleWrapper to every control when the window height, and so S, may have changed.
inline QEvent::Type scaleChangedEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// Base of the kit's controls: keeps S for the window the control is in and re-reads it when the
// control is polished, moved to another parent or told that the window changed size.
template <typename Base>
class WlaScaled : public Base {
 public:
  using Base::Base;

  // S of the window this control is in.
  [[nodiscard]] double scale() const {
    return scale_ > 0.0 ? scale_ : SizeScaleService::getSizeScaleFactor(this);
  }
  // `value` x S.
  [[nodiscard]] double scaled(double value) const { return value * scale(); }
  [[nodiscard]] int scaledInt(double value) const { return qRound(value * scale()); }

 protected:
  // Runs whenever S changed; controls that fix sizes or fonts at build time apply them here.
  virtual void applyScale() {}

  bool event(QEvent* event) override {
    const auto type = event->type();
    if (type == QEvent::Polish || type == QEvent::ParentChange || type == scaleChangedEventType()) {
      refreshScale();
    }
    return Base::event(event);
  }

 private:
  void refreshScale() {
    const double current = SizeScaleService::getSizeScaleFactor(this);
    if (current == scale_) return;
    scale_ = current;
    applyScale();
    this->updateGeometry();
    this->update();
  }

  double scale_ = 0.0;
};

}  // namespace rododez::shell
