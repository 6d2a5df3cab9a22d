#pragma once

#include <QRegularExpression>
#include <QString>
#include <memory>
#include <vector>

class QLineEdit;

namespace rododez::kit {

// A text field's text with its caret (selections are collapsed to the caret).
struct TextEditingValue {
  QString text;
  int cursor = 0;
  friend bool operator==(const TextEditingValue&, const TextEditingValue&) = default;
};

// Rewrites a user edit before the field takes it.
class TextInputFormatter {
 public:
  virtual ~TextInputFormatter() = default;
  [[nodiscard]] virtual TextEditingValue formatEditUpdate(
      const TextEditingValue& oldValue, const TextEditingValue& newValue) const = 0;
};

using TextInputFormatters = std::vector<std::shared_ptr<const TextInputFormatter>>;

// Removes every match of a pattern (deny) or keeps only the matches (allow); the caret moves
// with the text before it.
class FilteringTextInputFormatter : public TextInputFormatter {
 public:
  static std::shared_ptr<const FilteringTextInputFormatter> deny(QRegularExpression pattern);
  static std::shared_ptr<const FilteringTextInputFormatter> allow(QRegularExpression pattern);

  FilteringTextInputFormatter(QRegularExpression pattern, bool allow);

  [[nodiscard]] TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                                  const TextEditingValue& newValue) const override;

 private:
  QRegularExpression pattern_;
  bool allow_;
};

// Runs `formatters` in order over every user edit of `edit` (typing, pasting, deleting).
void installFormatters(QLineEdit* edit, TextInputFormatters formatters);

}  // namespace rododez::kit
