#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace rododez::transactions {

// The amount `digits` (an integer in minor units: decimal digits with an optional sign) divided
// by 10^precision, written with exactly `precision` decimals and no grouping. Computed on the
// digits themselves, so no amount is ever rounded. None when the digits are not an integer or
// the precision lies outside 0..20.
std::optional<QString> exactDecimal(const QString& digits, qint64 precision);

// The simple symbol of a currency code ("€" for "EUR", "CHF" for "CHF"); a code without an
// entry stands for itself.
QString currencySymbol(const QString& code);

// "yyyy-MM-ddTHH:mm:ss." followed by optional fraction digits and an optional zone ("Z",
// "+hh:mm", "+hhmm"; none counts as UTC), written as "EEE, d MMM yyyy HH:mm:ss GMT" in the
// language of `localeName`, the clock time converted to UTC first. None when the text does not
// match.
std::optional<QString> formatGmtDate(const QString& text, const QString& localeName);

// "#RRGGBB" or "#AARRGGBB" (every "#" removed); any other length, or a character that is not a
// hexadecimal digit, gives a transparent colour.
QColor colorFromString(const QString& text);

// A piece of styled text.
struct StyledRun {
  QString text;
  bool bold = false;

  friend bool operator==(const StyledRun&, const StyledRun&) = default;
};
using StyledText = QList<StyledRun>;

// The plain-text formatting of a confirmation text: the marks "\b" (backslash, b) open and close
// bold runs alternately, "\n" (backslash, n) and real line breaks break the line, ";" is dropped.
// Nothing else in the text is markup: a "<b>" the bank wrote is shown as those three characters.
StyledText formatRawMessage(const QString& text);

// The runs of a display message's nonce: the parts between a "<b>" and the next "</b>" are
// marked (the panel draws them smaller), the marks themselves are dropped (a "</b>" without its
// "<b>" too), and nothing else is markup: any other tag the bank wrote is shown as written. A "<b>"
// that is never closed marks the rest.
StyledText nonceRuns(const QString& nonce);

// The runs as rich text for a label, every character of the texts escaped first, so only our
// own bold and line-break tags are ever rendered.
QString toRichText(const StyledText& text);

// Puts every bare key of a display message (a run of word characters directly followed by a
// colon) in double quotes. Text inside quoted strings is left as it is, so a clock time or an
// address inside a quoted value survives.
QString quoteBareKeys(const QString& text);

}  // namespace rododez::transactions
