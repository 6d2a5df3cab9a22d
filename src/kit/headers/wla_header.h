#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

#include "kit/utils/wla_scaled.h"

namespace rododez::kit {

class WlaIconButton;
class WlaHeaderText;

// A screen's header bar, 60 x S high: leading icon, centred title, trailing icon.
class WlaHeader : public WlaScaled<QWidget> {
 public:
  struct Params {
    QString leadingIcon{};
    std::optional<double> leadingHeight{};   // absent: 45
    std::optional<double> leadingWidth{};    // absent: 90
    std::optional<double> trailingHeight{};  // absent: 24
    std::optional<double> trailingWidth{};   // absent: 24
    bool showLeading = true;
    std::function<void()> onLeadingTap{};
    QString trailingIcon{};
    std::function<void()> onTrailingTap{};
    QString title{};
    bool showTitle = true;
    QColor backgroundColor{};
    // What the icons mean, for assistive technology (the menu icon's "Settings", say).
    QString leadingName{};
    QString trailingName{};
  };

  explicit WlaHeader(Params params, QWidget* parent = nullptr);

  [[nodiscard]] WlaIconButton* leadingButton() const { return leading_; }
  [[nodiscard]] WlaIconButton* trailingButton() const { return trailing_; }
  [[nodiscard]] WlaHeaderText* titleText() const { return title_; }

 protected:
  void applyScale() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor background_;
  WlaIconButton* leading_ = nullptr;
  WlaIconButton* trailing_ = nullptr;
  WlaHeaderText* title_ = nullptr;
};

}  // namespace rododez::kit
