#pragma once

#include "kit/inputs/text_input_formatter.h"

namespace rododez::kit {

// Upper-cases the edited text and keeps the caret where it was.
class UpperCaseTextFormatter : public TextInputFormatter {
 public:
  [[nodiscard]] TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                                  const TextEditingValue& newValue) const override;
};

}  // namespace rododez::kit
