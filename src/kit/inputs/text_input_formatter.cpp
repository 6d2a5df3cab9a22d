/*
 * Filters text by a regular expression and attaches chains of such filters to a line edit. A
 * filter either keeps only the matches or removes them, and moves the cursor along with the
 * characters before it. On each user edit the formatters run in order, each on the result of the
 * one before.
 */
#include "kit/inputs/text_input_formatter.h"

#include <QLineEdit>

namespace rododez::kit {

std::shared_ptr<const FilteringTextInputFormatter> FilteringTextInputFormatter::deny(
    QRegularExpression pattern) {
  return std::make_shared<const FilteringTextInputFormatter>(std::move(pattern), false);
}

std::shared_ptr<const FilteringTextInputFormatter> FilteringTextInputFormatter::allow(
    QRegularExpression pattern) {
  return std::make_shared<const FilteringTextInputFormatter>(std::move(pattern), true);
}

FilteringTextInputFormatter::FilteringTextInputFormatter(QRegularExpression pattern, bool allow)
    : pattern_(std::move(pattern)), allow_(allow) {}

TextEditingValue FilteringTextInputFormatter::formatEditUpdate(
    const TextEditingValue&, const TextEditingValue& newValue) const {
  TextEditingValue result;
  qsizetype position = 0;
  // Copies one range and counts the part of it before the cursor. Denying spaces in "1 2 3" with
  // the cursor at 4 adds 1 for "1", 1 for "2" and nothing for "3".
  const auto keep = [&](qsizetype from, qsizetype to) {
    result.text += newValue.text.mid(from, to - from);
    if (newValue.cursor > from) {
      result.cursor += static_cast<int>(qMin<qsizetype>(newValue.cursor, to) - from);
    }
  };
  auto matches = pattern_.globalMatch(newValue.text);
  while (matches.hasNext()) {
    const auto match = matches.next();
    if (match.capturedLength() == 0) continue;
    if (allow_) {
      keep(match.capturedStart(), match.capturedEnd());
    } else {
      keep(position, match.capturedStart());
    }
    position = match.capturedEnd();
  }
  // The text after the last match, or all of it when nothing matched.
  if (!allow_) keep(position, newValue.text.size());
  return result;
}

void installFormatters(QLineEdit* edit, TextInputFormatters formatters) {
  if (formatters.empty()) return;
  // Shared by both handlers: the value before the edit, passed to the formatters as the old one.
  auto last =
      std::make_shared<TextEditingValue>(TextEditingValue{edit->text(), edit->cursorPosition()});
  // textEdited is not emitted for setText(), so writing the result back does not start the chain
  // again.
  QObject::connect(edit, &QLineEdit::textEdited, edit,
                   [edit, formatters, last](const QString& text) {
                     TextEditingValue value{text, edit->cursorPosition()};
                     for (const auto& formatter : formatters)
                       value = formatter->formatEditUpdate(*last, value);
                     if (value.text != text) {
                       edit->setText(value.text);
                       // setText() puts the cursor at the end, so it is restored afterwards.
                       edit->setCursorPosition(value.cursor);
                     }
                     *last = value;
                   });
  // Text set by code is not filtered, but it still has to become the old value for the next edit.
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, last](const QString& text) {
    *last = TextEditingValue{text, edit->cursorPosition()};
  });
}

}  // namespace rododez::kit
