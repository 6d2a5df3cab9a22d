#pragma once

#include <QString>
#include <QStringList>

namespace rododez::shell {

// Text from outside (a bank, an identity or onboarding server) may carry the invisible
// characters that steer bidirectional layout: embeddings and overrides (U+202A to U+202E),
// isolates (U+2066 to U+2069) and the direction marks (U+200E, U+200F, U+061C). One of them at the
// end of a line reorders what follows it on screen, so "Invoice 7" followed by an override shows
// the next line's amount and IBAN reversed. This gives the text without them; every other
// character, line breaks included, stays as it was.
QString withoutBidiControls(const QString& text);

// The lines of an outside text (split at "\n", "\r\n", "\r", U+2028 and U+2029), each without
// bidirectional controls, to be laid out as a paragraph of its own: the direction one line takes
// from its own letters then never carries over to the next.
QStringList outsideTextLines(const QString& text);

}  // namespace rododez::shell
