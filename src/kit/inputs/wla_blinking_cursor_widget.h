#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace rododez::kit {

// A "|" that fades in over 500 ms and out over 500 ms, over and over while it is shown.
class WlaBlinkingCursorWidget : public QWidget {
 public:
  explicit WlaBlinkingCursorWidget(QWidget* parent = nullptr);

  [[nodiscard]] double opacity() const { return opacity_; }
  [[nodiscard]] bool isBlinking() const {
    return animation_->state() == QAbstractAnimation::Running;
  }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QVariantAnimation* animation_;
  double opacity_ = 0.0;
};

}  // namespace rododez::kit
