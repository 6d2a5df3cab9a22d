/*
 * Removes invisible direction controls from text and splits text into lines, cleaning each line
 * after the split.
 */
#include "shell/core/extensions/outside_text.h"

namespace rododez::shell {
namespace {

// These characters each fit one UTF-16 unit, so testing unit by unit suffices and surrogate pairs
// pass untouched.
bool isBidiControl(char16_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
         c == 0x200F || c == 0x061C;
}

bool isLineEnd(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }

}  // namespace

QString withoutBidiControls(const QString& text) {
  // Most texts have none: hand those back without a copy.
  qsizetype first = 0;
  while (first < text.size() && !isBidiControl(text[first].unicode())) ++first;
  if (first == text.size()) return text;
  QString result;
  result.reserve(text.size());
  result.append(QStringView(text).first(first));
  for (qsizetype i = first; i < text.size(); ++i) {
    if (!isBidiControl(text[i].unicode())) result.append(text[i]);
  }
  return result;
}

QStringList outsideTextLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (!isLineEnd(c)) continue;
    lines.append(withoutBidiControls(text.mid(start, i - start)));
    // Skips the second half of "\r\n": in "a\r\nb" the next line starts at index 3, giving "a" and
    // "b" without an empty line between them.
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  // The rest is added even when empty: "a\n" gives "a" and "", and an empty text gives one empty
  // line.
  lines.append(withoutBidiControls(text.mid(start)));
  return lines;
}

}  // namespace rododez::shell
