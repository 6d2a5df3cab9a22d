/*
 * Turns styled runs into a word-wrapped rich-text label that takes no mouse or keyboard
 * interaction, and keeps the runs for callers.
 */
#include "transactions/tms/ui/styled_text_label.h"

#include "shell/core/services/size_scale_service.h"
#include "shell/widgets/utils/wla_font.h"

namespace rododez::transactions {

StyledTextLabel::StyledTextLabel(const StyledText& text, double size, int weight,
                                 Qt::Alignment alignment, QWidget* parent)
    : QLabel(parent), text_(text) {
  setTextFormat(Qt::RichText);
  setText(toRichText(text_));
  setWordWrap(true);
  // Without the top flag, a label taller than its text could centre it vertically.
  setAlignment(alignment | Qt::AlignTop);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setOpenExternalLinks(false);
  setFont(shell::wlaFont(size * shell::SizeScaleService::getSizeScaleFactor(this), weight));
}

}  // namespace rododez::transactions
