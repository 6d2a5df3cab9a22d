#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

#include "kit/layouts/items/wla_menu_row.h"

namespace rododez::kit {
class WlaTextView;
}  // namespace rododez::kit

namespace rododez::shell {

class MenuIcon;

// One entry of the settings sheet: icon, title and a forward arrow in a row, then a thin divider.
// The whole area is the tap target; a double tap runs the action once, as a tap does.
class SettingsMenuItem : public kit::WlaMenuRow {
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
  [[nodiscard]] kit::WlaTextView* titleText() const { return title_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Params params_;
  MenuIcon* icon_ = nullptr;
  MenuIcon* arrow_ = nullptr;
  kit::WlaTextView* title_ = nullptr;
};

}  // namespace rododez::shell
