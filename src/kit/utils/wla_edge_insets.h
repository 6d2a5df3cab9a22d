#pragma once

#include <QMargins>
#include <QMarginsF>

class QWidget;

namespace rododez::kit {

// Paddings with every side multiplied by S of the window `context` is in.
class WlaEdgeInsets {
 public:
  [[nodiscard]] static QMarginsF all(const QWidget* context, double value);
  [[nodiscard]] static QMarginsF symmetric(const QWidget* context, double horizontal,
                                           double vertical = 0);
  [[nodiscard]] static QMarginsF only(const QWidget* context, double left = 0, double top = 0,
                                      double right = 0, double bottom = 0);
  // Left, top and bottom must be given; right defaults to 0.
  [[nodiscard]] static QMarginsF fromLRTB(const QWidget* context, double left, double top,
                                          double bottom, double right = 0);
  [[nodiscard]] static QMarginsF fromLTRB(const QWidget* context, double left, double top,
                                          double right, double bottom);
};

}  // namespace rododez::kit
