#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace rododez::framework {
class Navigator;
}  // namespace rododez::framework

namespace rododez::shell {

// A modal sheet as an overlay route of the navigator: a barrier over the whole window and the
// sheet along the bottom edge, 9/16 of the window high. A tap on the barrier or dragging the sheet
// down by more than half its height closes it; a shorter drag lets it spring back. Closing pops
// this route. Once it has left the stack it takes no more input, so a tap during its exit cannot
// run an action a second time.
class BottomSheetRoute : public QWidget {
  Q_OBJECT

 public:
  // A modal sheet's scrim: black at 54 % opacity.
  static QColor barrierColor();
  // The sheet's share of the window height.
  static constexpr double kHeightFactor = 9.0 / 16.0;

  // Pushes a route with `sheet` on `navigator`, rising from the bottom.
  static BottomSheetRoute* show(framework::Navigator& navigator, QWidget* sheet);
  ~BottomSheetRoute() override;

  // The bottom sheet route `widget` is part of, or null.
  static BottomSheetRoute* of(const QWidget* widget);

  [[nodiscard]] QWidget* sheet() const { return sheet_; }
  [[nodiscard]] bool isClosed() const { return closed_; }
  // How far the sheet is dragged down from its place.
  [[nodiscard]] int dragOffset() const { return dragOffset_; }

  // Pops this route (wherever it lies in the stack); nothing when it was closed before.
  void close();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit BottomSheetRoute(QWidget* sheet);
  void placeSheet();
  [[nodiscard]] int sheetHeight() const;
  void markClosed();

  QWidget* sheet_;
  QPointer<framework::Navigator> navigator_;
  QMetaObject::Connection stackWatch_;
  bool closed_ = false;
  bool barrierPressed_ = false;
  bool sheetPressed_ = false;
  bool dragging_ = false;
  qreal pressY_ = 0;
  int dragOffset_ = 0;
};

}  // namespace rododez::shell
