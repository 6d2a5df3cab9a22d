#pragma once

#include <QWidget>

#include "kit/utils/wla_scaled.h"

class QHBoxLayout;

namespace rododez::kit {
class WlaPrimaryText;
class WlaSvgImage;
}  // namespace rododez::kit

namespace rododez::account {

// The banner the login and activation screens show after a necessary update was closed: a
// warning icon and "update_necessary_warning" in a light box with a thin light-red border, in
// the colours of the colour configuration.
class UpdateNecessaryWarningWidget : public kit::WlaScaled<QWidget> {
 public:
  explicit UpdateNecessaryWarningWidget(QWidget* parent = nullptr);

  [[nodiscard]] QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void applyScale() override;

 private:
  QHBoxLayout* row_;
  kit::WlaSvgImage* icon_;
  kit::WlaPrimaryText* message_;
};

}  // namespace rododez::account
