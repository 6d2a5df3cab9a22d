#pragma once

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QString>
#include <QWidget>
#include <memory>

#include "kit/scale/size_scale_wrapper.h"

namespace rododez::kit::testing {

// The reference window: 432 x 750, so S is exactly 1.
inline constexpr int kReferenceWidth = 432;
inline constexpr int kReferenceHeight = 750;

// The green the tests give the controls: the kit's primary green, written out.
inline const QColor kGreen = QColor::fromRgba(0xFF144B3C);

// An SVG of the sample assets ("commons/eye.svg").
inline QString sampleSvg(const QString& name) {
  QFile file(QStringLiteral(RODODEZ_SOURCE_ASSETS_DIR "/images/") + name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// A shown, active window of the given size around `content`.
struct TestWindow {
  std::unique_ptr<SizeScaleWrapper> window;
  QWidget* content;

  explicit TestWindow(int width = kReferenceWidth, int height = kReferenceHeight)
      : window(std::make_unique<SizeScaleWrapper>()), content(new QWidget) {
    window->setChild(content);
    window->resize(width, height);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Qt::white);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->show();
    window->activateWindow();
    QApplication::processEvents();
  }
};

}  // namespace rododez::kit::testing
