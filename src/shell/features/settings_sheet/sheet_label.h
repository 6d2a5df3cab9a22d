#pragma once

#include "kit/texts/wla_text_view.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace rododez::shell {

// A label on one of the sheet's coloured bars (the header's title, the logout button's text): one
// centred line of medium weight, cut with an ellipsis, sized in the screen-size adapter's unit.
// Taps go through it to the bar.
inline kit::WlaTextView* makeSheetLabel(const QString& text, const QColor& color, double size,
                                        QWidget* parent) {
  auto* label = new kit::WlaTextView(text,
                                     kit::WlaTextStyle{.color = color,
                                                       .size = size,
                                                       .weight = 500,
                                                       .alignment = Qt::AlignHCenter,
                                                       .softWrap = false,
                                                       .maxLines = 1,
                                                       .overflow = kit::TextOverflow::ellipsis,
                                                       .unit = kit::TextUnit::adapter},
                                     parent);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace rododez::shell
