/*
 * Lays out a screen's top bar as a row of two icon buttons with a title or an elastic gap between
 * them, over a plain background. The children are created once, in the constructor. A change of
 * scale renews only the bar's height and side margins here; the icons resize themselves through
 * their own applyScale().
 */
#include "kit/headers/wla_header.h"

#include <QHBoxLayout>
#include <QPainter>

#include "kit/buttons/wla_icon_button.h"
#include "kit/texts/wla_texts.h"
#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_colors.h"

namespace rododez::kit {
namespace {

constexpr double kHeaderHeight = 60;
constexpr double kHeaderPadding = 18;
constexpr double kTitleSize = 15;

}  // namespace

WlaHeader::WlaHeader(Params params, QWidget* parent)
    : WlaScaled<QWidget>(parent), background_(params.backgroundColor) {
  const QColor green = wla_colors::color(wla_colors::kPrimaryGreen);
  auto* row = new QHBoxLayout(this);
  row->setSpacing(0);
  // Must be read before the callback is moved below: a moved-from std::function no longer tells
  // whether one was given.
  const bool leadingTaps = static_cast<bool>(params.onLeadingTap);
  leading_ = new WlaIconButton({.svg = params.leadingIcon,
                                .tint = green,
                                .height = params.leadingHeight.value_or(45),
                                .width = params.leadingWidth.value_or(90),
                                .onTap = std::move(params.onLeadingTap),
                                .accessibleName = params.leadingName},
                               this);
  // Without a callback the leading icon is a picture (the logo), not a control.
  if (!leadingTaps) makeAccessiblePart(leading_);
  // The button exists even when hidden, so leadingButton() is not null. Hidden, it takes no room
  // in the row.
  leading_->setVisible(params.showLeading);
  row->addWidget(leading_, 0, Qt::AlignVCenter);
  if (params.showTitle) {
    title_ = new WlaHeaderText(
        {.text = params.title, .color = green, .size = kTitleSize, .alignment = Qt::AlignHCenter},
        this);
    // The stretch gives the title all the space between the icons, so it is centred there and not
    // in the bar: with icons 90 and 24 wide, 33 pixels right of the bar's middle at scale 1.
    row->addWidget(title_, 1, Qt::AlignVCenter);
  } else {
    // Keeps the trailing icon at the right edge; title_ stays null in this case.
    row->addStretch(1);
  }
  trailing_ = new WlaIconButton({.svg = params.trailingIcon,
                                 .tint = green,
                                 .height = params.trailingHeight.value_or(24),
                                 .width = params.trailingWidth.value_or(24),
                                 .onTap = std::move(params.onTrailingTap),
                                 .accessibleName = params.trailingName},
                                this);
  row->addWidget(trailing_, 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Needs the layout created above, since applyScale() sets its margins.
  applyScale();
}

void WlaHeader::applyScale() {
  setFixedHeight(scaledInt(kHeaderHeight));
  const int padding = scaledInt(kHeaderPadding);
  layout()->setContentsMargins(padding, 0, padding, 0);
}

void WlaHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
}

}  // namespace rododez::kit
