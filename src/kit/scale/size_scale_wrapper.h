#pragma once

#include <QWidget>

namespace rododez::kit {

// The outermost view of the application. Its child fills it. The kit's texts are sized from S
// (or, where a screen asks for it, the screen-size adapter's width factor), never from the
// platform's text size setting; when the window's size changes, every control below is told to
// take the new factors.
class SizeScaleWrapper : public QWidget {
 public:
  explicit SizeScaleWrapper(QWidget* child = nullptr, QWidget* parent = nullptr);

  void setChild(QWidget* child);
  [[nodiscard]] QWidget* child() const { return child_; }

  // Tells every control under `root` to read S, the adapter's factor and T again.
  static void rescaleTree(QWidget* root);
  // Tells every control of every window: the platform's text scale T changed.
  static void rescaleAllWindows();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* child_ = nullptr;
  QSize lastSize_;
};

}  // namespace rododez::kit
