#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

#include "kit/utils/tap_detector.h"
#include "kit/utils/wla_scaled.h"

namespace rododez::kit {
class WlaTextView;
}  // namespace rododez::kit

namespace rododez::shell {

// The bar at the foot of the settings sheet: a thin black line along its top and one centred,
// flat-shadowed button in the theme's primary colour. A double tap presses it once.
class LogoutButton : public kit::WlaScaled<QWidget> {
 public:
  struct Params {
    std::function<void()> onPressed{};  // may be absent
    QString label{};
    QColor buttonColor{};  // the theme's primary colour
    QColor labelColor{};   // the theme's page background colour
  };

  static constexpr int kHeight = 74;

  explicit LogoutButton(Params params, QWidget* parent = nullptr);

  [[nodiscard]] const QString& label() const { return params_.label; }
  [[nodiscard]] kit::WlaTextView* labelText() const { return label_; }
  // The button inside the bar, in this widget's coordinates.
  [[nodiscard]] QRect buttonRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void applyScale() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void placeLabel();

  Params params_;
  kit::WlaTextView* label_ = nullptr;
  kit::TapDetector taps_;
};

}  // namespace rododez::shell
