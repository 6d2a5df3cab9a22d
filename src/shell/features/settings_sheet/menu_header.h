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

class MenuIcon;

// The settings sheet's flat title bar: the title centred, a close icon as its only action.
class MenuHeader : public kit::WlaScaled<QWidget> {
 public:
  struct Params {
    QString title{};
    QColor background{};  // the theme's primary colour
    QColor foreground{};  // title and close icon: the theme's page background colour
    std::function<void()> onClose{};
  };

  // The bar's height in logical pixels, as a toolbar's.
  static constexpr int kHeight = 56;

  explicit MenuHeader(Params params, QWidget* parent = nullptr);

  [[nodiscard]] const QString& title() const { return params_.title; }
  [[nodiscard]] kit::WlaTextView* titleText() const { return title_; }
  // The close action's tap area (48 x 48 around the 24 icon).
  [[nodiscard]] QWidget* closeButton() const { return close_; }
  [[nodiscard]] MenuIcon* closeIcon() const { return closeIcon_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeChildren();

  Params params_;
  kit::WlaTextView* title_ = nullptr;
  QWidget* close_ = nullptr;
  MenuIcon* closeIcon_ = nullptr;
};

}  // namespace rododez::shell
