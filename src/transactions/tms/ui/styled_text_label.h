#pragma once

#include <QLabel>

#include "transactions/tms/utils/transaction_text_format.h"

namespace rododez::transactions {

// A label that shows styled runs; every character of the runs is escaped, so only our own bold
// and line-break marks are rendered.
class StyledTextLabel : public QLabel {
 public:
  StyledTextLabel(const StyledText& text, double size, int weight, Qt::Alignment alignment,
                  QWidget* parent = nullptr);
  [[nodiscard]] const StyledText& styledText() const { return text_; }

 private:
  StyledText text_;
};

}  // namespace rododez::transactions
