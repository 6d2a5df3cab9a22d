#pragma once

#include <QSvgRenderer>
#include <QWidget>
#include <functional>

#include "kit/utils/wla_scaled.h"

namespace rododez::kit {

// A flat text button with a green icon before an underlined green label; the label is drawn
// 3 pixels above its own underline.
class WlaIconTextButton : public WlaScaled<QWidget> {
 public:
  struct Params {
    std::function<void()> onTap{};
    QString svg{};
    QString label{};
  };

  explicit WlaIconTextButton(Params params, QWidget* parent = nullptr);

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
  [[nodiscard]] const QString& label() const { return label_; }
  void setLabel(const QString& label);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  [[nodiscard]] QFont labelFont() const;

  std::function<void()> onTap_;
  QString label_;
  QSvgRenderer icon_;
  bool pressed_ = false;
  bool hovered_ = false;
};

}  // namespace rododez::kit
