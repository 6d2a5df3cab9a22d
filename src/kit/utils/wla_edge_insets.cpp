/*
 * Turns unscaled paddings into margins for one window. The other builders only reorder their
 * arguments and pass them to fromLTRB, the one place that multiplies by the scale factor, so no
 * side is scaled twice.
 */
#include "kit/utils/wla_edge_insets.h"

#include "kit/scale/size_scale_service.h"

namespace rododez::kit {

QMarginsF WlaEdgeInsets::all(const QWidget* context, double value) {
  return fromLTRB(context, value, value, value, value);
}

QMarginsF WlaEdgeInsets::symmetric(const QWidget* context, double horizontal, double vertical) {
  return fromLTRB(context, horizontal, vertical, horizontal, vertical);
}

QMarginsF WlaEdgeInsets::only(const QWidget* context, double left, double top, double right,
                              double bottom) {
  return fromLTRB(context, left, top, right, bottom);
}

// Bottom comes before right here, unlike in fromLTRB: 1, 2, 3, 4 means left 1, top 2, bottom 3,
// right 4.
QMarginsF WlaEdgeInsets::fromLRTB(const QWidget* context, double left, double top, double bottom,
                                  double right) {
  return fromLTRB(context, left, top, right, bottom);
}

QMarginsF WlaEdgeInsets::fromLTRB(const QWidget* context, double left, double top, double right,
                                  double bottom) {
  const double s = SizeScaleService::getSizeScaleFactor(context);
  return {left * s, top * s, right * s, bottom * s};
}

}  // namespace rododez::kit
