#pragma once

#include <QString>
#include <optional>

#include "kit/utils/change_notifier.h"

namespace rododez::kit {

struct WlaPasswordInputFieldState {
  bool obsecurePassword = true;
  bool showSuffixIcon = false;

  [[nodiscard]] WlaPasswordInputFieldState copyWith(
      std::optional<bool> obsecure = std::nullopt,
      std::optional<bool> showIcon = std::nullopt) const {
    return {obsecure.value_or(obsecurePassword), showIcon.value_or(showSuffixIcon)};
  }
  friend bool operator==(const WlaPasswordInputFieldState&,
                         const WlaPasswordInputFieldState&) = default;
};

// The password field's masking and icon flags; publishes a state only when it differs.
class WlaPasswordInputFieldCubit : public ValueNotifier<WlaPasswordInputFieldState> {
 public:
  WlaPasswordInputFieldCubit() : ValueNotifier(WlaPasswordInputFieldState{}) {}

  [[nodiscard]] const WlaPasswordInputFieldState& state() const { return value(); }

  // The icon shows exactly while the text holds something other than white space.
  void toggleSuffixIcon(const QString& text) {
    setValue(state().copyWith(std::nullopt, !text.trimmed().isEmpty()));
  }
  void toggleObsecurePassword() { setValue(state().copyWith(!state().obsecurePassword)); }
};

}  // namespace rododez::kit
