#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

#include "kit/layouts/items/wla_menu_row.h"

class QHBoxLayout;

namespace rododez::kit {

class WlaIconButton;
class WlaSecondaryText;
class WlaSvgImage;

// A row of the settings, help and user lists: leading icon, title with an optional subtitle,
// trailing icon and an optional divider under it.
class WlaMenuItem : public WlaMenuRow {
 public:
  struct Params {
    QString leadingIcon{};
    QString title{};
    std::optional<QString> subtitle{};
    QString trailingIcon{};
    std::function<void()> onTap{};
    std::optional<QColor> leadingTint{};
    std::optional<QColor> trailingTint{};
    double titleSize = 12.5;
    bool showDivider = true;
    bool trailingOnly = false;  // only the trailing icon reacts to taps
  };

  explicit WlaMenuItem(Params params, QWidget* parent = nullptr);

  [[nodiscard]] WlaSecondaryText* titleText() const { return title_; }
  [[nodiscard]] WlaSecondaryText* subtitleText() const { return subtitle_; }
  [[nodiscard]] WlaIconButton* trailingButton() const { return trailing_; }

 protected:
  void applyScale() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // The row, left to right; the spacing after the leading icon is scaled by `applyScale`.
  void addLeadingIcon(QHBoxLayout& row);
  void addTexts(QHBoxLayout& row);
  void addTrailingIcon(QHBoxLayout& row);
  // The whole row or only its trailing icon reacts to taps, and is what assistive tools operate.
  void setUpTapTarget();

  Params params_;
  WlaSvgImage* leading_ = nullptr;
  WlaSecondaryText* title_ = nullptr;
  WlaSecondaryText* subtitle_ = nullptr;
  WlaIconButton* trailing_ = nullptr;
};

}  // namespace rododez::kit
