#pragma once
// Whether a control shows where the keyboard focus is: the kit draws a ring over a control that
// holds the focus (a child named "wlaFocusRing"), and a ring only counts when it can be seen on
// what lies under it, so the control is drawn with and without it and the two are compared.

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace rododez::testing {

inline QWidget* focusRingOf(const QWidget* control) {
  return control->findChild<QWidget*>(QStringLiteral("wlaFocusRing"), Qt::FindDirectChildrenOnly);
}

// Presses Tab as a keyboard user does (on whatever holds the focus, or the window) until `target`
// holds the focus; false when `limit` presses never bring it there.
inline bool tabTo(QWidget* target, int limit = 20) {
  for (int i = 0; i < limit; ++i) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused != nullptr ? focused : target->window(), Qt::Key_Tab);
    QApplication::processEvents();
    if (QApplication::focusWidget() == target) return true;
  }
  return false;
}

// The largest difference between two drawings of the same size, summed over red, green and blue.
inline int largestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
      const QColor one = a.pixelColor(x, y);
      const QColor two = b.pixelColor(x, y);
      largest =
          std::max(largest, std::abs(one.red() - two.red()) + std::abs(one.green() - two.green()) +
                                std::abs(one.blue() - two.blue()));
    }
  }
  return largest;
}

// How many pixels of two drawings of the same size differ by at least `contrast`, summed over red,
// green and blue.
inline int pixelsDiffering(const QImage& a, const QImage& b, int contrast) {
  int count = 0;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
      const QColor one = a.pixelColor(x, y);
      const QColor two = b.pixelColor(x, y);
      if (std::abs(one.red() - two.red()) + std::abs(one.green() - two.green()) +
              std::abs(one.blue() - two.blue()) >=
          contrast)
        ++count;
    }
  }
  return count;
}

// How wide a ring must stand out, on average along the control's edge, to be seen as the kit's
// rings are: theirs are 2 wide, drawn clear of what lies under them, and lose a little of that at
// their rounded corners. A ring drawn over a border of its own colour adds at most one pixel to
// that border and reads as no focus at all.
inline constexpr double kRingWidthSeen = 1.25;

// `control` holds the focus and shows it: its ring is up and stands out from the control drawn
// without it (by at least `contrast`, summed over the three channels), all around the control and
// about as wide as the ring itself (kRingWidthSeen).
inline ::testing::AssertionResult showsFocus(QWidget* control, int contrast = 150) {
  if (control == nullptr) return ::testing::AssertionFailure() << "no control";
  const QString name =
      control->objectName().isEmpty() ? control->accessibleName() : control->objectName();
  if (QApplication::focusWidget() != control) {
    const QWidget* focused = QApplication::focusWidget();
    return ::testing::AssertionFailure()
           << name.toStdString() << " does not hold the focus ("
           << (focused != nullptr ? focused->metaObject()->className() : "nothing") << " does)";
  }
  QWidget* ring = focusRingOf(control);
  if (ring == nullptr || !ring->isVisible()) {
    return ::testing::AssertionFailure() << name.toStdString() << " shows no focus ring";
  }
  // The control as it is drawn inside its window, so what lies under it is part of the picture.
  QWidget* window = control->window();
  const QRect area(control->mapTo(window, QPoint(0, 0)), control->size());
  const QImage with = window->grab(area).toImage();
  ring->hide();
  const QImage without = window->grab(area).toImage();
  ring->show();
  const int difference = largestDifference(with, without);
  if (difference < contrast) {
    return ::testing::AssertionFailure()
           << name.toStdString() << "'s focus ring can hardly be seen (difference " << difference
           << ")";
  }
  // The drawings are in device pixels; the edge's length in the control's own.
  const double scale = area.width() > 0 ? static_cast<double>(with.width()) / area.width() : 1;
  const double seen = pixelsDiffering(with, without, contrast) / (scale * scale) /
                      (2.0 * (area.width() + area.height()));
  if (seen < kRingWidthSeen) {
    return ::testing::AssertionFailure() << name.toStdString() << "'s focus ring stands out only "
                                         << seen << " wide on average along its edge";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace rododez::testing
