#pragma once
// Colours, plain assets and the small page controls of the identity-provider pages.

#include "kit/utils/wla_scaled.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace rododez::idp {

// The theme's primary colour and page background (shell::themeColor), for the pages of the
// header-less flow.
QColor primaryColor();
QColor pageBackgroundColor();

struct AppColors {
  static QColor primaryTextColor() { return QColor(Qt::black); }
};

// Gives `widget` the page background.
void fillPageBackground(QWidget* widget);

// How a page text's size is given: in scaled points, the screen-size adapter's unit (the size
// grows with the window's width, size x width / 420), or in plain points (logical pixels).
enum class TextSize { scaledPoints, points };

// A word-wrapping plain-text label in the program's font, `size` in `unit`; a label in scaled
// points follows the window's width.
QLabel* styledLabel(const QString& text, double size, int weight, Qt::Alignment alignment,
                    const QColor& color, TextSize unit = TextSize::scaledPoints);

// The text of a file of the program's plain asset folder ("assets/..." beside the executable),
// empty when it cannot be read.
QString plainAsset(const QString& relativePath);

// The header band: a vertical gradient of the primary colour, the logo in its middle and the dots
// picture over it; `height` is scaled.
class LogoHeader : public kit::WlaScaled<QWidget> {
 public:
  explicit LogoHeader(double height, bool withLogo = true, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void applyScale() override;

 private:
  double height_;
  bool withLogo_;
};

// A rounded button 250 x 42 (scaled) in the given colour, its label bold 14 and centred.
class CustomButton : public kit::WlaScaled<QWidget> {
 public:
  CustomButton(QString label, QColor background, std::function<void()> onPressed,
               QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] const QString& label() const { return label_; }
  void press();
  // The button takes the keyboard focus when it is first shown, so Return presses it at once.
  void setAutofocus(bool autofocus) { autofocus_ = autofocus; }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void applyScale() override;

 private:
  [[nodiscard]] QColor labelColor() const;

  QString label_;
  QColor background_;
  std::function<void()> onPressed_;
  bool autofocus_ = false;
};

// A centred progress indicator on the page background.
class CustomProgressBar : public QWidget {
 public:
  explicit CustomProgressBar(QWidget* parent = nullptr);
};

// An icon drawn from an SVG document in one colour, `size` pixels square.
QIcon svgIcon(const QString& svg, const QColor& tint, int size = 24);

// A text button of the flow's popups and small actions, in the primary colour.
QPushButton* makeTextButton(const QString& label, std::function<void()> onTap,
                            QWidget* parent = nullptr);

}  // namespace rododez::idp
