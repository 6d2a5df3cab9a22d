#pragma once

#include "l10n/message_snapshot.h"

class QWidget;

namespace rododez::shell {

// Brings the message texts shown by `root` and every widget inside it into the current language:
// the texts of the kit's text views and buttons, of labels and buttons, the hints of
// line edits, tool tips and the names given to assistive technology. `before` holds the texts of
// the language they were read in; a text that is not a message's text as read (an outside text,
// a text with filled placeholders) stays as it is. Views keep everything else: what was typed,
// the focus, a flow under way.
void retranslateTexts(QWidget& root, const l10n::MessageSnapshot& before);

// A view that shows a text it composed from message texts it was handed (and so cannot read
// again itself) derives from this as well: retranslateTexts lets it bring those texts into the
// current language and compose its text anew.
class ComposedTexts {
 public:
  virtual void retranslate(const l10n::MessageSnapshot& before) = 0;

 protected:
  ~ComposedTexts() = default;
};

}  // namespace rododez::shell
