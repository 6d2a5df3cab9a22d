#pragma once

#include <QWidget>

#include <functional>

namespace rododez::shell {

// Wraps a one-button dialog and takes the keyboard focus when first shown. Enter closes the dialog
// and then runs `onPressed`; Escape closes it only when `popOnEscape` is set, and runs `onPressed`
// either way. Both presses stop there; every other key event (releases and repeats too) rises on.
class FocusHandlerWrapper : public QWidget {
 public:
  struct Params {
    QWidget* child = nullptr;
    std::function<void()> onPressed{};
    bool popOnEscape = false;
  };

  explicit FocusHandlerWrapper(Params params, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void closeDialog();

  std::function<void()> onPressed_;
  bool popOnEscape_;
  bool focusTaken_ = false;
};

}  // namespace rododez::shell
