#pragma once

#include <QWidget>

namespace rododez::shell {

// What the routed pages may ask of transaction confirmation, which the application places around
// them (the root view's plug-in point; the transactions module provides it). The shell and the
// account pages know only this.
class TransactionConfirmation {
 public:
  virtual ~TransactionConfirmation() = default;

  // A dashboard opens (true, once it is shown) or withdraws (false, when it goes away)
  // confirmation of pushed transactions.
  virtual void setOpenForTransaction(bool open) = 0;

  // The confirmation around `widget`, found up its parents; null when there is none.
  static TransactionConfirmation* of(const QWidget* widget) {
    for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
      if (auto* found = dynamic_cast<TransactionConfirmation*>(const_cast<QWidget*>(current))) {
        return found;
      }
    }
    return nullptr;
  }
};

}  // namespace rododez::shell
