/*
 * Paints a rounded box behind a horizontal row that holds a tinted icon and a wrapping text. The
 * sizes above the class code are unscaled: applyScale() turns padding and gap into layout values,
 * while the corner radius is scaled at each paint. The icon and text colours are read once, in the
 * constructor, whereas the fill colour is read anew by paintEvent().
 */
#include "account/features/update/ui/update_necessary_warning_widget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "config/color_config.h"
#include "kit/images/wla_svg_image.h"
#include "kit/texts/wla_texts.h"
#include "l10n/generated/l10n.h"
#include "shell/core/extensions/string_extensions.h"

namespace rododez::account {

namespace {

// A warning triangle with an exclamation mark, drawn in one colour (tinted at use).
const char* const kWarningIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)"
    R"(<path fill="#000" d="M1 21h22L12 2 1 21zm12-3h-2v-2h2v2zm0-4h-2v-4h2v4z"/></svg>)";

constexpr double kPadding = 10;
constexpr double kRadius = 5;
constexpr double kIconSize = 18;
constexpr double kGap = 5;
constexpr double kTextSize = 12;
const QColor kBorder(0xFF, 0xB4, 0xB4);  // light red

}  // namespace

UpdateNecessaryWarningWidget::UpdateNecessaryWarningWidget(QWidget* parent)
    : WlaScaled<QWidget>(parent) {
  row_ = new QHBoxLayout(this);
  icon_ =
      new kit::WlaSvgImage({.svg = QString::fromLatin1(kWarningIcon),
                            .tint = shell::themeColor(&config::ColorConfig::updateNecessaryIcon),
                            .height = kIconSize,
                            .width = kIconSize});
  message_ = new kit::WlaPrimaryText(
      {.text = l10n::S::current().update_necessary_warning(),
       .color = shell::themeColor(&config::ColorConfig::updateNecessaryText),
       .size = kTextSize,
       .alignment = Qt::AlignLeft,
       .softWrap = true});
  // Stretch 0 against 1 gives the spare width to the message, and the top alignment keeps the icon
  // beside the first line when the text wraps.
  row_->addWidget(icon_, 0, Qt::AlignTop);
  row_->addWidget(message_, 1);
  // Has to come after row_ is set, because applyScale() uses it without a check.
  applyScale();
}

QString UpdateNecessaryWarningWidget::text() const { return message_->text(); }

void UpdateNecessaryWarningWidget::applyScale() {
  const int padding = scaledInt(kPadding);
  row_->setContentsMargins(padding, padding, padding, padding);
  row_->setSpacing(scaledInt(kGap));
}

void UpdateNecessaryWarningWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A pen 1 wide is centred on its path, so the half-pixel inset keeps the border inside the
  // widget: at 200 by 40 the path runs from 0.5 to 199.5 across, and the stroke covers 0 to 200.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(kBorder, 1));
  painter.setBrush(shell::themeColor(&config::ColorConfig::updateNecessarybackground));
  painter.drawRoundedRect(box, scaled(kRadius), scaled(kRadius));
}

}  // namespace rododez::account
