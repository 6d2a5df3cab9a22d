#pragma once
// Finding widgets by their C++ type. The control kit's widgets carry no meta-object of their own,
// so qobject_cast-based lookups cannot tell them apart.

#include <QList>
#include <QObject>
#include <QWidget>

namespace rododez::testing {

// The widgets of type T under `root`, in creation order; none under no root.
template <typename T>
QList<T*> widgetsOf(const QObject* root) {
  QList<T*> found;
  if (root == nullptr) return found;
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (auto* typed = dynamic_cast<T*>(widget)) found.append(typed);
  }
  return found;
}

// The first widget of type T under `root`, or null.
template <typename T>
T* widgetOf(const QObject* root) {
  const QList<T*> found = widgetsOf<T>(root);
  return found.isEmpty() ? nullptr : found.front();
}

}  // namespace rododez::testing
