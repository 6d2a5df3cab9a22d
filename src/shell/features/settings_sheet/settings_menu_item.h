#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

#include "kit/utils/tap_detector.h"
#include "kit/utils/wla_scaled.h"

namespace rododez::shell {

class MenuIcon;
class WlaTextView;

// One entry of the settings sheet: icon, title and a forward arrow in a row, then a thin divider.
// The whole area is the tap target; a double tap runs the action once, as a tap does.
class SettingsMenuItem : public WlaScaled<QWidget> {
 public:
  struct Params {
    QString title{};
    QString icon{};  // SVG document
    QColor color{};  // the icons and the divider: the theme's primary colour
    std::function<void()> onTap{};
  };

  explicit SettingsMenuItem(Params params, QWidget* parent = nullptr);

  [[nodiscard]] const QString& title() const { return params_.title; }
  [[nodiscard]] MenuIcon* icon() const { return icon_; }
  [[nodiscard]] MenuIcon* arrow() const { return arrow_; }
  [[nodiscard]] WlaTextView* titleText() const { return title_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Params params_;
  MenuIcon* icon_ = nullptr;
  MenuIcon* arrow_ = nullptr;
  WlaTextView* title_ = nullptr;
  TapDetector taps_;
};

}  // namespace rododez::shell
