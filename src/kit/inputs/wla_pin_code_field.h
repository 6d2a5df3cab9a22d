#pragma once

#include <QLineEdit>
#include <functional>

#include "kit/utils/wla_scaled.h"

namespace rododez::kit {

// The six-cell code input: digits and unaccented Latin letters only, on a light rounded panel,
// with the caller's view under the cells. It takes the focus when shown.
class WlaPinCodeField : public WlaScaled<QWidget> {
 public:
  static constexpr int kLength = 6;

  struct Params {
    QWidget* child = nullptr;
    std::function<void(const QString&)> onChanged{};
    std::function<void(const QString&)> onSubmitted{};
    // The code's name for assistive technology (the cells carry no text of their own).
    QString accessibleName{};
  };

  explicit WlaPinCodeField(Params params, QWidget* parent = nullptr);

  // The code's text controller and focus node.
  [[nodiscard]] QLineEdit* lineEdit() const { return edit_; }
  [[nodiscard]] QString text() const { return edit_->text(); }
  // The cell being typed into: the first empty one, or the last when all are filled.
  [[nodiscard]] int activeCell() const;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void applyScale() override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Cells;

  Params params_;
  QLineEdit* edit_;
  Cells* cells_;
  bool focusedOnce_ = false;
};

}  // namespace rododez::kit
