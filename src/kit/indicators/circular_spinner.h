#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <optional>

#include "kit/utils/wla_scaled.h"

namespace rododez::kit {

// An indeterminate circular progress indicator: an arc that turns and grows and shrinks, over an
// optional full track.
class CircularSpinner : public WlaScaled<QWidget> {
 public:
  struct Params {
    QColor color{};
    std::optional<QColor> trackColor{};
    double strokeWidth = 4;
    double boxSize = 36;
    bool scaled = true;  // stroke and box x S
  };

  explicit CircularSpinner(Params params, QWidget* parent = nullptr);

  [[nodiscard]] const Params& params() const { return params_; }
  [[nodiscard]] double strokeWidthNow() const {
    return params_.scaled ? scaled(params_.strokeWidth) : params_.strokeWidth;
  }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void applyScale() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  Params params_;
  QTimer ticker_;
  int phase_ = 0;
};

}  // namespace rododez::kit
