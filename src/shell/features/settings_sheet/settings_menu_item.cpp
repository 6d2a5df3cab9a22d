/*
 * Lays out one entry as a row inside a column and paints the divider below it. The constructor
 * places icon, title and arrow, then has the base class make the whole row one tap target. The
 * column's bottom margin keeps a strip free of children, and paintEvent() draws the line there.
 */
#include "shell/features/settings_sheet/settings_menu_item.h"

#include <QBoxLayout>
#include <QPainter>

#include "kit/texts/wla_text_view.h"
#include "shell/features/settings_sheet/menu_icons.h"

namespace rododez::shell {
namespace {

constexpr int kInsetLeft = 24;
constexpr int kInsetTop = 5;
constexpr int kInsetRight = 20;
constexpr int kInsetBottom = 5;
constexpr int kItemIconSize = 24;
constexpr int kIconGap = 16;
constexpr double kItemTitleSize = 12.5;  // in the screen-size adapter's unit
constexpr int kArrowSize = 20;
constexpr int kGapAboveDivider = 5;
constexpr double kDividerThickness = 0.3;

}  // namespace

// The parameters are moved into the member first, so the body may read only params_.
SettingsMenuItem::SettingsMenuItem(Params params, QWidget* parent)
    : kit::WlaMenuRow(parent), params_(std::move(params)) {
  auto* column = new QVBoxLayout(this);
  column->setSpacing(0);
  // The divider lies in the last logical pixel, below the gap.
  column->setContentsMargins(0, 0, 0, kGapAboveDivider + 1);

  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->setContentsMargins(kInsetLeft, kInsetTop, kInsetRight, kInsetBottom);
  icon_ = new MenuIcon(params_.icon, kItemIconSize, params_.color, this);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  row->addSpacing(kIconGap);
  title_ = new kit::WlaTextView(params_.title,
                                kit::WlaTextStyle{.color = std::nullopt,
                                                  .size = kItemTitleSize,
                                                  .weight = 400,
                                                  .softWrap = true,
                                                  .unit = kit::TextUnit::adapter},
                                this);
  // The title lets the mouse through, as MenuIcon does, so a press on it reaches the row.
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(title_, 0, Qt::AlignVCenter);
  // The stretch takes the width left over and so holds the arrow at the right inset, however short
  // the title is.
  row->addStretch(1);
  arrow_ = new MenuIcon(menu_icons::forwardArrow(), kArrowSize, params_.color, this);
  row->addWidget(arrow_, 0, Qt::AlignVCenter);
  column->addLayout(row);

  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The action is looked up at the tap, so an entry without one does nothing.
  tapWholeRow(params_.title, [this] {
    if (params_.onTap) params_.onTap();
  });
}

void SettingsMenuItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A line thinner than a pixel is drawn as a faint full-pixel line.
  painter.setRenderHint(QPainter::Antialiasing);
  // At height 40 the line covers y = 39 to 39.3, about a third of the last pixel row.
  painter.fillRect(QRectF(0, height() - 1, width(), kDividerThickness), params_.color);
}

}  // namespace rododez::shell
