#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

#include "kit/utils/tap_lock.h"
#include "kit/utils/wla_scaled.h"
#include "platform/clock.h"

namespace rododez::kit {

// The kit's filled button, 50 x S high. Accepted taps go through a one-second tap lock. Whether
// it answers is Qt's own enabled flag (QWidget::setEnabled, setDisabled, isEnabled): the
// `disabled` parameter only sets it at the start.
class WlaPrimaryButton : public WlaScaled<QWidget> {
 public:
  struct Params {
    QString label{};
    double labelSize = 15;
    QColor backgroundColor{};
    QColor labelColor{};
    std::optional<QColor> borderColor{};  // absent: no border
    bool disabled = false;
    bool autofocus = false;
    std::optional<double> width{};  // x S; absent: natural width; infinity: full width
    double borderWidth = 2;
    std::function<void()> onTap{};
    const platform::Clock* clock = nullptr;  // the tap lock's clock; absent: the system clock
  };

  explicit WlaPrimaryButton(Params params, QWidget* parent = nullptr);

  [[nodiscard]] const Params& params() const { return params_; }
  void setLabel(const QString& label);
  // Disabled itself, the look the disabled parameter gives. A button that only lies inside a
  // disabled widget (a page under a loading overlay) cannot be pressed either, but keeps its
  // look: isEnabled() tells whether it answers.
  [[nodiscard]] bool isDisabled() const { return params_.disabled; }
  [[nodiscard]] QColor currentBackground() const;
  [[nodiscard]] QColor currentLabelColor() const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void applyScale() override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void tap();

  Params params_;
  TapLock lock_;
  bool pressed_ = false;
  bool autofocusDone_ = false;
};

// The kit's outlined button: 140 x 45 (x S), green border and a small green start-aligned label.
class WlaOutlineButton : public WlaScaled<QWidget> {
 public:
  struct Params {
    QString label{};
    std::function<void()> onTap{};
    const platform::Clock* clock = nullptr;
  };

  explicit WlaOutlineButton(Params params, QWidget* parent = nullptr);

  [[nodiscard]] const QString& label() const { return params_.label; }
  void setLabel(const QString& label);

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void applyScale() override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void tap();

  Params params_;
  TapLock lock_;
  bool pressed_ = false;
};

}  // namespace rododez::kit
