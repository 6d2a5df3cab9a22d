#pragma once

#include "account/core/page_context.h"
#include "account/features/set_new_pin/set_new_pin_route.h"
#include "account/features/set_new_pin/state_management/set_new_pin_bloc.h"
#include "platform/broadcast.h"

#include <QWidget>

namespace rododez::kit {
class WlaHeader;
class WlaPrimaryButton;
class WlaSecureTextFieldWrapper;
}  // namespace rododez::kit

class QVBoxLayout;

namespace rododez::account {

class PinValidationHint;

// The second step of an enrolment: the new PIN twice, checked against the PIN rules, then the
// activation through the engine.
class SetNewPinPage : public QWidget {
 public:
  // The activation use cases are the context registry's, when it has them (an activation without
  // them fails like one the engine did not answer).
  SetNewPinPage(PageContext context, SetNewPinRouteArgs args, QWidget* parent = nullptr);
  ~SetNewPinPage() override;

  // User name and code the page starts with: from the onboarding flow, or from the activation
  // screen's state machine, or empty.
  [[nodiscard]] static set_new_pin::SetNewPinState initialState(const SetNewPinRouteArgs& args);

  [[nodiscard]] SetNewPinBloc& bloc() const { return *bloc_; }
  [[nodiscard]] kit::WlaHeader* header() const { return header_; }
  [[nodiscard]] PinValidationHint* hint() const { return hint_; }
  [[nodiscard]] kit::WlaSecureTextFieldWrapper* newPinField() const { return newPinField_; }
  [[nodiscard]] kit::WlaSecureTextFieldWrapper* confirmPinField() const { return confirmPinField_; }
  [[nodiscard]] kit::WlaPrimaryButton* activateButton() const { return activateButton_; }

 private:
  void addHeader(QVBoxLayout* page);
  void addForm(QVBoxLayout* page);
  void addFooter(QVBoxLayout* page);
  void _handleSetNewPinState(const set_new_pin::SetNewPinState& state);
  void activate();
  void goBack();
  void close();

  PageContext context_;
  SetNewPinRouteArgs args_;
  SetNewPinBloc* bloc_;
  kit::WlaHeader* header_ = nullptr;
  PinValidationHint* hint_ = nullptr;
  kit::WlaSecureTextFieldWrapper* newPinField_ = nullptr;
  kit::WlaSecureTextFieldWrapper* confirmPinField_ = nullptr;
  kit::WlaPrimaryButton* activateButton_ = nullptr;
  platform::Subscription states_;
};

}  // namespace rododez::account
