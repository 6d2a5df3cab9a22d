/*
 * Turns a first press of Return or Escape that reaches the wrapper into closing the enclosing
 * DialogRoute and running the callback.
 */
#include "shell/core/services/focus_handler_wrapper.h"

#include "shell/core/widgets/dialog_route.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace rododez::shell {

FocusHandlerWrapper::FocusHandlerWrapper(Params params, QWidget* parent)
    : QWidget(parent), onPressed_(std::move(params.onPressed)), popOnEscape_(params.popOnEscape) {
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (params.child != nullptr) layout->addWidget(params.child);
}

void FocusHandlerWrapper::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The flag is set by the first show, so a later hide and show does not pull the focus away from
  // another control.
  if (!std::exchange(focusTaken_, true)) setFocus();
}

void FocusHandlerWrapper::closeDialog() {
  // Outside a DialogRoute there is nothing to close, and the callback still runs.
  if (DialogRoute* route = DialogRoute::of(this)) route->close();
}

void FocusHandlerWrapper::keyPressEvent(QKeyEvent* event) {
  // Only Return is the Enter key here; the keypad's Enter is a key of its own.
  const int key = event->key();
  // Repeats are left out so that holding the key down runs the callback once.
  if (event->isAutoRepeat() || (key != Qt::Key_Escape && key != Qt::Key_Return)) {
    event->ignore();
    return;
  }
  event->accept();
  if (key == Qt::Key_Return || popOnEscape_) closeDialog();
  if (onPressed_) onPressed_();
}

}  // namespace rododez::shell
