#pragma once

#include <QWidget>

namespace rododez::shell {

// The outermost view of the application. Its child fills it. The kit's texts are sized from S,
// never from the platform's text size setting; when the window height changes, every control
// below is told to take the new S.
class SizeScaleWrapper : public QWidget {
 public:
  explicit SizeScaleWrapper(QWidget* child = nullptr, QWidget* parent = nullptr);

  void setChild(QWidget* child);
  [[nodiscard]] QWidget* child() const { return child_; }

  // Tells every control under `root` to read S again.
  static void rescaleTree(QWidget* root);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* child_ = nullptr;
  int lastHeight_ = -1;
};

}  // namespace rododez::shell
