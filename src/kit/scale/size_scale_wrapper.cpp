/*
 * Hosts one child that fills it and sends a scale-changed event through widget trees when the
 * window's size or the text scale changes. Delivery is synchronous: the controls have received the
 * event when a rescale call returns.
 */
#include "kit/scale/size_scale_wrapper.h"

#include <QApplication>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "kit/utils/wla_scaled.h"

namespace rododez::kit {

SizeScaleWrapper::SizeScaleWrapper(QWidget* child, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setChild(child);
}

void SizeScaleWrapper::setChild(QWidget* child) {
  if (child_ != nullptr) {
    layout()->removeWidget(child_);
  }
  child_ = child;
  if (child_ != nullptr) {
    layout()->addWidget(child_);
  }
}

void SizeScaleWrapper::rescaleTree(QWidget* root) {
  if (root == nullptr) return;
  QEvent event(scaleChangedEventType());
  QCoreApplication::sendEvent(root, &event);
  // findChildren searches every depth by default, so this flat loop also reaches nested controls.
  const auto children = root->findChildren<QWidget*>();
  for (QWidget* widget : children) {
    QCoreApplication::sendEvent(widget, &event);
  }
}

void SizeScaleWrapper::rescaleAllWindows() {
  for (QWidget* window : QApplication::topLevelWidgets()) rescaleTree(window);
}

void SizeScaleWrapper::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // S follows the height, the adapter's font factor the width.
  if (window()->size() != lastSize_) {
    // Stored before the rescale, so that a resize set off by it does not start another while the
    // window keeps its size.
    lastSize_ = window()->size();
    rescaleTree(window());
  }
}

}  // namespace rododez::kit
