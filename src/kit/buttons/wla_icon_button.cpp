/*
 * Makes an SVG image act as a button: mouse taps and accessible activation both end in the same
 * onTap_, which may be empty. The three mouse handlers feed one shared tap tracker, which decides
 * on release whether a tap took place.
 */
#include "kit/buttons/wla_icon_button.h"

#include "kit/utils/wla_accessibility.h"

namespace rododez::kit {

WlaIconButton::WlaIconButton(Params params, QWidget* parent)
    : WlaSvgImage(
          {.svg = params.svg, .tint = params.tint, .height = params.height, .width = params.width},
          parent),
      onTap_(std::move(params.onTap)) {
  setCursor(Qt::PointingHandCursor);
  std::function<QColor()> ringColor;
  // The colour is copied into the function, since params ends with the constructor.
  if (params.ringColor) ringColor = [color = *params.ringColor] { return color; };
  makeAccessibleControl(this, {.role = QAccessible::Button,
                               .name = params.accessibleName,
                               .activate =
                                   [this] {
                                     if (onTap_) onTap_();
                                   },
                               .ringColor = std::move(ringColor)});
}

void WlaIconButton::mousePressEvent(QMouseEvent* event) { taps_.press(event); }

void WlaIconButton::mouseDoubleClickEvent(QMouseEvent* event) { taps_.doubleClick(event); }

void WlaIconButton::mouseReleaseEvent(QMouseEvent* event) {
  // The tracker is asked first, so it sees the release even when there is no handler to run.
  if (taps_.release(event, rect()) && onTap_) onTap_();
}

}  // namespace rododez::kit
