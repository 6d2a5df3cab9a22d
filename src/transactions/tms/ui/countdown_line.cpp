/*
 * Builds a row of icon and text that shows no text until the first `setSeconds` call; each call
 * rewrites the whole string, so 9 with the label "s" reads "9  s".
 */
#include "transactions/tms/ui/countdown_line.h"

#include <QHBoxLayout>

#include "kit/images/wla_svg_image.h"
#include "kit/scale/size_scale_service.h"
#include "kit/utils/wla_font.h"

namespace rododez::transactions {

CountdownLine::CountdownLine(const QString& clockIcon, const QString& label, QWidget* parent)
    : WlaScaled<QWidget>(parent), label_(label) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  // The equal stretches on both sides keep icon and text centred at any width.
  layout->addStretch();
  layout->addWidget(new kit::WlaSvgImage({.svg = clockIcon, .height = 18, .width = 18}));
  text_ = new QLabel;
  text_->setFont(kit::wlaFont(15 * kit::SizeScaleService::getSizeScaleFactor(this), 500));
  layout->addWidget(text_);
  layout->addStretch();
}

void CountdownLine::setSeconds(int seconds) {
  text_->setText(QString::number(seconds) + QStringLiteral("  ") + label_);
}

QString CountdownLine::text() const { return text_->text(); }

}  // namespace rododez::transactions
