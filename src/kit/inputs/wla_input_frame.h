#pragma once

#include <QColor>
#include <QLineEdit>
#include <QWidget>
#include <optional>

#include "kit/utils/wla_scaled.h"

namespace rododez::kit {

// The framed single-line box the kit's inputs share: a rounded border of width 1 and radius 8
// whose colour follows focus and enabled state, an optional fill, and the line edit inside. The
// line edit is the field's controller and focus node.
class WlaInputFrame : public WlaScaled<QWidget> {
 public:
  explicit WlaInputFrame(QWidget* parent = nullptr);

  [[nodiscard]] QLineEdit* lineEdit() const { return edit_; }
  [[nodiscard]] QString text() const { return edit_->text(); }
  [[nodiscard]] bool hasInputFocus() const { return edit_->hasFocus(); }
  [[nodiscard]] virtual QColor borderColor() const = 0;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void setFill(std::optional<QColor> fill) { fill_ = fill; }
  void setHintColor(const QColor& color);
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void applyScale() override;
  // Runs when the line edit gains or loses the focus.
  virtual void focusChanged() {}
  [[nodiscard]] int boxHeight() const;

 private:
  QLineEdit* edit_;
  std::optional<QColor> fill_;
};

}  // namespace rododez::kit
