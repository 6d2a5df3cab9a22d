#pragma once

#include <QColor>
#include <QString>
#include <QSvgRenderer>
#include <QWidget>

namespace rododez::shell {

// The settings sheet's outlined icons, drawn on a 24 x 24 grid and tinted where they are shown.
namespace menu_icons {
QString help();          // a question mark in a circle
QString minus();         // a horizontal bar
QString password();      // a row of three asterisks
QString forwardArrow();  // a rounded arrow pointing right
QString close();         // a cross
}  // namespace menu_icons

// One icon at a fixed size in logical pixels, tinted in one colour; mouse events pass through to
// the row or button it sits in.
class MenuIcon : public QWidget {
 public:
  MenuIcon(const QString& svg, int size, QColor tint, QWidget* parent = nullptr);

  [[nodiscard]] const QString& svg() const { return svg_; }
  [[nodiscard]] QColor tint() const { return tint_; }
  [[nodiscard]] bool isValidSvg() const { return renderer_.isValid(); }

  [[nodiscard]] QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString svg_;
  int size_;
  QColor tint_;
  QSvgRenderer renderer_;
};

}  // namespace rododez::shell
