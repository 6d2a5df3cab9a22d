#pragma once

#include <QStringList>

#include "kit/utils/change_notifier.h"

namespace rododez::kit {

// Shared by the parts of the PIN input: reveal mode, whether anything is held, and focus.
class WlaSecureInputFieldProvider : public ChangeNotifier {
 public:
  [[nodiscard]] bool showText() const { return showText_; }
  [[nodiscard]] bool hasText() const { return hasText_; }
  [[nodiscard]] bool hasFocus() const { return hasFocus_; }

  void toggleTextField() {
    showText_ = !showText_;
    notifyListeners();
  }
  void updateWrapperUI(const QStringList& characters) {
    hasText_ = !characters.isEmpty();
    notifyListeners();
  }
  void togglwTextViewfocus(bool focused) {
    hasFocus_ = focused;
    notifyListeners();
  }

 private:
  bool showText_ = false;
  bool hasText_ = false;
  bool hasFocus_ = true;
};

}  // namespace rododez::kit
