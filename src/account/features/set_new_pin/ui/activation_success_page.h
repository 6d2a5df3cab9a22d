#pragma once

#include "kit/utils/wla_scaled.h"
#include "platform/clock.h"

#include <QWidget>

#include <functional>

namespace rododez::framework {
class Navigator;
}  // namespace rododez::framework

namespace rododez::kit {
class WlaPrimaryButton;
}  // namespace rododez::kit

namespace rododez::account {

// The panel that confirms an activation: a white panel along the bottom (rounded top corners,
// at most 90 % of the height) with the success icon, title, text and the button that runs the
// page's callback. The page itself is transparent: the screen below shows through.
class ActivationSuccessPage : public kit::WlaScaled<QWidget> {
 public:
  ActivationSuccessPage(std::function<void()> onGetStarted, const platform::Clock* clock = nullptr,
                        QWidget* parent = nullptr);

  [[nodiscard]] QWidget* panel() const { return panel_; }
  [[nodiscard]] kit::WlaPrimaryButton* button() const { return button_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void applyScale() override;

 private:
  void placePanel();

  QWidget* panel_;
  kit::WlaPrimaryButton* button_;
};

// The route that shows ActivationSuccessPage over the navigator: black barrier at 60 % that
// neither a tap nor Escape closes, the page sliding up from one page height below while fading in.
class ActivationSuccessRoute : public QWidget {
 public:
  // Pushes the route onto `navigator`; the callback runs when the button is tapped.
  static ActivationSuccessRoute* show(framework::Navigator& navigator,
                                      std::function<void()> onGetStarted,
                                      const platform::Clock* clock = nullptr);

  [[nodiscard]] ActivationSuccessPage* page() const { return page_; }
  [[nodiscard]] static QColor barrierColor();

  // The entrance lasts this long; tests set 0 to see the end state at once.
  static void setTransitionDuration(int milliseconds);
  [[nodiscard]] static int transitionDuration();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Made inside the navigator from the start, so that the panel's controls take the scale of the
  // window they are shown in.
  ActivationSuccessRoute(QWidget* parent, std::function<void()> onGetStarted,
                         const platform::Clock* clock);
  void enter();

  ActivationSuccessPage* page_;
  double progress_ = 1.0;  // 0: below the window and transparent, 1: in place and opaque
};

}  // namespace rododez::account
