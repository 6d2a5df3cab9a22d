#pragma once

#include <QLabel>
#include <QWidget>

#include "kit/utils/wla_scaled.h"

namespace rododez::transactions {

// The count-down line: the clock icon, the seconds left, two blanks and the label.
class CountdownLine : public kit::WlaScaled<QWidget> {
 public:
  CountdownLine(const QString& clockIcon, const QString& label, QWidget* parent = nullptr);
  void setSeconds(int seconds);
  [[nodiscard]] QString text() const;

 private:
  QString label_;
  QLabel* text_;
};

}  // namespace rododez::transactions
