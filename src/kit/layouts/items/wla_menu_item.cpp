/*
 * Builds a menu row from a leading icon, one or two texts and a trailing icon, and paints the
 * divider itself. The constructor fills a horizontal layout from left to right, chooses the tap
 * target and then applies the scale, which finds one spacing by its position in the layout. Taps
 * arrive through WlaMenuRow when the whole row is the target, or through the trailing button when
 * only the icon reacts; both end in the same onTap.
 */
#include "kit/layouts/items/wla_menu_item.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

#include "kit/buttons/wla_icon_button.h"
#include "kit/images/wla_svg_image.h"
#include "kit/texts/wla_texts.h"
#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_colors.h"

namespace rododez::kit {
namespace {

// Sizes before scaling, except kLeadingPadding, which goes into the layout as it is.
constexpr double kLeftPadding = 24;
constexpr double kRightPadding = 20;
constexpr double kGapBelowRow = 5;
constexpr double kDividerThickness = 0.3;
constexpr double kMenuIconGap = 16;
constexpr int kLeadingPadding = 2;
constexpr double kSubtitleSize = 11;

}  // namespace

WlaMenuItem::WlaMenuItem(Params params, QWidget* parent)
    : WlaMenuRow(parent), params_(std::move(params)) {
  auto* row = new QHBoxLayout(this);
  row->setSpacing(0);
  addLeadingIcon(*row);
  addTexts(*row);
  addTrailingIcon(*row);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setUpTapTarget();
  // Comes last because it needs the layout and its item at index 3.
  applyScale();
}

void WlaMenuItem::addLeadingIcon(QHBoxLayout& row) {
  leading_ = new WlaSvgImage({.svg = params_.leadingIcon, .tint = params_.leadingTint}, this);
  // Lets mouse events fall through to the row, which does the tap detection.
  leading_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row.addSpacing(kLeadingPadding);
  row.addWidget(leading_, 0, Qt::AlignVCenter);
  row.addSpacing(kLeadingPadding);
  // Item 3 of the layout, after padding, icon and padding; applyScale replaces this 16 with the
  // scaled gap.
  row.addSpacing(16);
}

void WlaMenuItem::addTexts(QHBoxLayout& row) {
  auto* texts = new QVBoxLayout();
  texts->setSpacing(0);
  texts->addStretch(1);
  title_ = new WlaSecondaryText({.text = params_.title,
                                 .color = wla_colors::color(wla_colors::kInputText),
                                 .size = params_.titleSize},
                                this);
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  texts->addWidget(title_);
  // With a subtitle, three equal stretches share the spare height; a title alone is centred
  // between two. An absent or empty subtitle leaves subtitle_ null.
  if (params_.subtitle && !params_.subtitle->isEmpty()) {
    texts->addStretch(1);
    subtitle_ = new WlaSecondaryText({.text = *params_.subtitle,
                                      .color = wla_colors::color(wla_colors::kMenuSubtitle),
                                      .size = kSubtitleSize},
                                     this);
    subtitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(subtitle_);
  }
  texts->addStretch(1);
  row.addLayout(texts, 1);
}

void WlaMenuItem::addTrailingIcon(QHBoxLayout& row) {
  trailing_ = new WlaIconButton({.svg = params_.trailingIcon, .tint = params_.trailingTint}, this);
  // Without the trailing-only flag the whole row is the tap target and the icon has no handler.
  if (params_.trailingOnly) {
    trailing_->setOnTap([this] {
      if (params_.onTap) params_.onTap();
    });
    // The icon acts for the row, so it carries the row's title.
    trailing_->setAccessibleName(params_.title);
  } else {
    trailing_->setAttribute(Qt::WA_TransparentForMouseEvents);
    makeAccessiblePart(trailing_);
  }
  // Icons drawn at their own size.
  const QSize ownSize = trailing_->WlaSvgImage::sizeHint();
  // The qualified sizeHint call bypasses any override in the button. applyScale leaves this size
  // alone, so the icon does not grow with S.
  trailing_->setFixedSize(ownSize);
  row.addWidget(trailing_, 0, Qt::AlignVCenter);
}

void WlaMenuItem::setUpTapTarget() {
  if (params_.trailingOnly) {
    // Only the icon is operated; the row groups it with the title it acts for.
    makeAccessibleDisplay(this, QAccessible::Grouping, params_.title);
  } else {
    tapWholeRow(params_.title, [this] {
      if (params_.onTap) params_.onTap();
    });
  }
  if (params_.subtitle) setAccessibleDescription(*params_.subtitle);
}

void WlaMenuItem::applyScale() {
  auto* row = static_cast<QHBoxLayout*>(layout());
  const double divider = params_.showDivider ? kDividerThickness * scale() : 0.0;
  // The divider's room is reserved in whole pixels: at S = 1 its 0.3 rounds up to 1 extra pixel
  // below the gap.
  row->setContentsMargins(scaledInt(kLeftPadding), 0, scaledInt(kRightPadding),
                          scaledInt(kGapBelowRow) + qCeil(divider));
  // The gap between the leading icon and the texts (after the icon's own padding).
  if (auto* gap = row->itemAt(3)->spacerItem()) {
    gap->changeSize(scaledInt(kMenuIconGap), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  }
  // The layout picks up a spacer's changed size only after it is invalidated.
  row->invalidate();
}

void WlaMenuItem::paintEvent(QPaintEvent*) {
  if (!params_.showDivider) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);  // a hairline thinner than a pixel
  const double thickness = kDividerThickness * scale();
  // At S = 1 a row of 300 x 50 gets a line from x = 24, 256 wide, at y = 49.7.
  const QRectF line(scaled(kLeftPadding), height() - thickness,
                    width() - scaled(kLeftPadding) - scaled(kRightPadding), thickness);
  painter.fillRect(line, wla_colors::color(wla_colors::kMenuDivider));
}

}  // namespace rododez::kit
