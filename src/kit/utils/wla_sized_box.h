#pragma once

#include <QWidget>
#include <optional>

#include "kit/utils/wla_scaled.h"

namespace rododez::kit {

// A box of height x S and width x S around an optional child. An absent dimension is left to the
// child; an infinite one fills the space the layout gives.
class WlaSizedBox : public WlaScaled<QWidget> {
 public:
  struct Params {
    QWidget* child = nullptr;
    std::optional<double> height{};
    std::optional<double> width{};
  };

  explicit WlaSizedBox(Params params, QWidget* parent = nullptr);

  [[nodiscard]] QWidget* child() const { return params_.child; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void applyScale() override;

 private:
  Params params_;
};

}  // namespace rododez::kit
