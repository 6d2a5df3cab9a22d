#pragma once

#include <functional>

#include "kit/images/wla_svg_image.h"
#include "kit/utils/tap_detector.h"

namespace rododez::kit {

// A tappable SVG picture; a click and a double click each run the callback once.
class WlaIconButton : public WlaSvgImage {
 public:
  struct Params {
    QString svg{};
    std::optional<QColor> tint{};
    double height = 24;
    double width = 24;
    std::function<void()> onTap{};
    QString accessibleName{};  // what the icon means, for assistive technology
    // The focus ring's colour; absent: the kit's green. An icon on a coloured bar passes one that
    // stands out there (its own tint).
    std::optional<QColor> ringColor{};
  };

  explicit WlaIconButton(Params params, QWidget* parent = nullptr);

  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onTap_;
  TapDetector taps_;
};

}  // namespace rododez::kit
