/*
 * The result depends on the new value alone; the caret keeps its index, capped at the length of
 * the upper-cased text.
 */
#include "kit/inputs/upper_case_text_formatter.h"

namespace rododez::kit {

TextEditingValue UpperCaseTextFormatter::formatEditUpdate(const TextEditingValue&,
                                                          const TextEditingValue& newValue) const {
  const QString text = newValue.text.toUpper();
  return {text, qMin(newValue.cursor, static_cast<int>(text.size()))};
}

}  // namespace rododez::kit
