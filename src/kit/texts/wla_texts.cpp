/*
 * Maps the parameters of each kit text onto a WlaTextStyle and leaves measuring and drawing to
 * WlaTextView. None of them sets a unit, so all sizes here are multiplied by S. The link adds a
 * tap action, reached by mouse or through assistive technology.
 */
#include "kit/texts/wla_texts.h"

#include <QMouseEvent>

#include "kit/utils/wla_accessibility.h"

namespace rododez::kit {

WlaPrimaryText::WlaPrimaryText(const Params& params, QWidget* parent)
    : WlaTextView(params.text,
                  WlaTextStyle{.color = params.color.value_or(QColor(Qt::black)),
                               .size = params.size,
                               .weight = params.weight.value_or(500),
                               .alignment = params.alignment,
                               .softWrap = params.softWrap,
                               .maxLines = params.maxLines.value_or(0),
                               .overflow = params.overflow.value_or(TextOverflow::clip)},
                  parent) {}

// An absent colour is passed on as absent, so effectiveColor looks it up in the palette at each
// paint and follows palette changes.
WlaSecondaryText::WlaSecondaryText(const Params& params, QWidget* parent)
    : WlaTextView(params.text,
                  WlaTextStyle{.color = params.color,
                               .size = params.size,
                               .weight = 400,
                               .alignment = params.alignment},
                  parent) {}

// Wrapping stays on although one line is shown: visibleLines joins the wrapped rest back into that
// line before eliding it.
WlaHeaderText::WlaHeaderText(const Params& params, QWidget* parent)
    : WlaTextView(params.text,
                  WlaTextStyle{.color = params.color,
                               .size = params.size,
                               .weight = 600,
                               .alignment = params.alignment,
                               .softWrap = true,
                               .maxLines = 1,
                               .overflow = TextOverflow::ellipsis},
                  parent) {}

WlaPrimaryTextLink::WlaPrimaryTextLink(Params params, QWidget* parent)
    : WlaTextView(
          params.text,
          WlaTextStyle{
              .color = params.color, .size = 12, .weight = 500, .alignment = params.alignment},
          parent),
      onTap_(std::move(params.onTap)) {
  setCursor(Qt::PointingHandCursor);
  // Only onTap was moved out of params, so its text is still valid here. The base constructor has
  // already described the widget as static text.
  makeAccessibleControl(this, {.role = QAccessible::Link, .name = params.text, .activate = [this] {
                                 if (onTap_) onTap_();
                               }});
}

void WlaPrimaryTextLink::mouseReleaseEvent(QMouseEvent* event) {
  // Qt delivers the release to the widget that was pressed even if the pointer has left it, so the
  // position check lets a user drag away to cancel.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
    onTap_();
  }
  WlaTextView::mouseReleaseEvent(event);
}

}  // namespace rododez::kit
