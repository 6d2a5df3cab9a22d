#pragma once

#include <QEvent>
#include <QWidget>

#include "kit/scale/screen_size_adapter.h"
#include "kit/scale/size_scale_service.h"

namespace rododez::kit {

// Sent by SizeScaleWrapper to every control when the window's size, and so S or the adapter's
// font factor, or the platform's text scale may have changed.
inline QEvent::Type scaleChangedEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// Base of the kit's controls: keeps S and the screen-size adapter's font factor for the window
// the control is in, and T, and re-reads them when the control is polished, moved to another
// parent or told that the window changed size or the text scale changed.
template <typename Base>
class WlaScaled : public Base {
 public:
  using Base::Base;

  // S of the window this control is in.
  [[nodiscard]] double scale() const {
    return factors_.size > 0.0 ? factors_.size : SizeScaleService::getSizeScaleFactor(this);
  }
  // The screen-size adapter's font factor for this control's window (its width / 420).
  [[nodiscard]] double adapterFontScale() const {
    return factors_.adapterFont > 0.0 ? factors_.adapterFont
                                      : ScreenSizeAdapter::getFontScale(this);
  }
  // `value` x S.
  [[nodiscard]] double scaled(double value) const { return value * scale(); }
  [[nodiscard]] int scaledInt(double value) const { return qRound(value * scale()); }

 protected:
  // Runs whenever S, the adapter's font factor or T changed; controls that fix sizes or fonts at
  // build time apply them here.
  virtual void applyScale() {}

  bool event(QEvent* event) override {
    const auto type = event->type();
    if (type == QEvent::Polish || type == QEvent::ParentChange || type == scaleChangedEventType()) {
      refreshScale();
    }
    return Base::event(event);
  }

 private:
  struct Factors {
    double size = 0.0;
    double adapterFont = 0.0;
    double text = 0.0;
    bool operator==(const Factors&) const = default;
  };

  void refreshScale() {
    const Factors current{SizeScaleService::getSizeScaleFactor(this),
                          ScreenSizeAdapter::getFontScale(this),
                          SizeScaleService::getTextScaleFactor()};
    if (current == factors_) return;
    factors_ = current;
    applyScale();
    this->updateGeometry();
    this->update();
  }

  Factors factors_;
};

}  // namespace rododez::kit
