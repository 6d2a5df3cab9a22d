/*
 * Holds an optional child in a layout without margins and turns each requested dimension into a
 * size rule. A finite one is scaled and fixed, an infinite one becomes an expanding policy, and an
 * absent one stays with the layout. The base class calls applyScale again when the scale changes,
 * so fixed sizes follow it.
 */
#include "kit/utils/wla_sized_box.h"

#include <QVBoxLayout>
#include <cmath>

namespace rododez::kit {
namespace {

// False for an absent value, as is isInfinite, so an absent dimension gets neither a fixed size
// nor an expanding policy.
bool isFinite(const std::optional<double>& value) { return value && std::isfinite(*value); }
bool isInfinite(const std::optional<double>& value) { return value && std::isinf(*value); }

}  // namespace

WlaSizedBox::WlaSizedBox(Params params, QWidget* parent)
    : WlaScaled<QWidget>(parent), params_(params) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (params_.child != nullptr) layout->addWidget(params_.child);
  setSizePolicy(isInfinite(params_.width) ? QSizePolicy::Expanding : QSizePolicy::Preferred,
                isInfinite(params_.height) ? QSizePolicy::Expanding : QSizePolicy::Preferred);
  applyScale();
}

void WlaSizedBox::applyScale() {
  if (isFinite(params_.width)) setFixedWidth(scaledInt(*params_.width));
  if (isFinite(params_.height)) setFixedHeight(scaledInt(*params_.height));
}

// Negative hints are raised to 0 first; then a finite width of 100 at scale 1.5 reports 150.
QSize WlaSizedBox::sizeHint() const {
  QSize hint = WlaScaled<QWidget>::sizeHint().expandedTo(QSize(0, 0));
  if (isFinite(params_.width)) hint.setWidth(scaledInt(*params_.width));
  if (isFinite(params_.height)) hint.setHeight(scaledInt(*params_.height));
  return hint;
}

QSize WlaSizedBox::minimumSizeHint() const {
  QSize hint = WlaScaled<QWidget>::minimumSizeHint().expandedTo(QSize(0, 0));
  if (isFinite(params_.width)) hint.setWidth(scaledInt(*params_.width));
  if (isFinite(params_.height)) hint.setHeight(scaledInt(*params_.height));
  return hint;
}

}  // namespace rododez::kit
