/*
 * Declares the change-PIN page, which owns its state machine as a Qt child and follows it through
 * a subscription. The constructor builds the widgets before it subscribes, and the destructor
 * cancels the subscription before it closes the state machine.
 */
#pragma once

#include "account/core/page_context.h"
#include "account/features/change_pin/state_management/change_pin_bloc.h"
#include "platform/broadcast.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace rododez::kit {
class WlaHeader;
class WlaPrimaryButton;
class WlaSecureTextFieldWrapper;
}  // namespace rododez::kit

namespace rododez::account {

// The change-PIN screen: current PIN, new PIN and its confirmation, the PIN rules, and the
// change button.
class ChangePinPage : public QWidget {
  Q_OBJECT

 public:
  explicit ChangePinPage(PageContext context, QWidget* parent = nullptr);
  ~ChangePinPage() override;

  // Dereferences the guarded pointer without a check, so it may be called only while the state
  // machine exists.
  [[nodiscard]] ChangePinBloc& bloc() { return *bloc_; }
  [[nodiscard]] kit::WlaHeader* header() const { return header_; }
  [[nodiscard]] kit::WlaSecureTextFieldWrapper* currentPinField() const { return currentPin_; }
  [[nodiscard]] kit::WlaSecureTextFieldWrapper* newPinField() const { return newPin_; }
  [[nodiscard]] kit::WlaSecureTextFieldWrapper* confirmPinField() const { return confirmPin_; }
  [[nodiscard]] kit::WlaPrimaryButton* changeButton() const { return changeButton_; }

 private:
  void addHeader(QVBoxLayout* page);
  void addForm(QVBoxLayout* page);
  void addChangeButton(QVBoxLayout* page);
  void onState(const change_pin::ChangePinState& state);
  void submit();

  PageContext context_;
  // Becomes null by itself if the state machine is deleted before the page, which the destructor
  // checks.
  QPointer<ChangePinBloc> bloc_;
  platform::Subscription states_;
  // The widget pointers do not own anything: the Qt parents delete the widgets.
  kit::WlaHeader* header_ = nullptr;
  kit::WlaSecureTextFieldWrapper* currentPin_ = nullptr;
  kit::WlaSecureTextFieldWrapper* newPin_ = nullptr;
  kit::WlaSecureTextFieldWrapper* confirmPin_ = nullptr;
  kit::WlaPrimaryButton* changeButton_ = nullptr;
};

}  // namespace rododez::account
