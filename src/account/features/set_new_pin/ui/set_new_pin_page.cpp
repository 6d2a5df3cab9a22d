/*
 * Builds the page that takes a new PIN twice and hands it to SetNewPinBloc for activation. Each
 * field reports its changes to the bloc as events, and each state coming back decides whether the
 * button is enabled and whether both fields are emptied. The page keeps no PIN member of its own:
 * activate reads everything from the bloc's state. User name and activation code are read once, at
 * construction, from the route arguments or the activation screen's bloc. Back and close leave
 * through the router.
 */
#include "account/features/set_new_pin/ui/set_new_pin_page.h"

#include "account/features/activation/state_management/activation_bloc.h"
#include "account/features/internal/screen_layout.h"
#include "account/features/set_new_pin/ui/pin_validation_hint.h"
#include "config/color_config.h"
#include "kit/buttons/wla_icon_button.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/texts/wla_texts.h"
#include "kit/utils/wla_accessible_texts.h"
#include "l10n/generated/l10n.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/route/app_router.h"

#include <QVBoxLayout>

#include <limits>

namespace rododez::account {

namespace {

using internal::svgAsset;

constexpr double kNewPinMargin = 20;    // x S
constexpr double kHintGap = 20;         // x S, below the hint
constexpr double kNewPinLabelGap = 8;   // x S
constexpr double kNewPinFieldGap = 20;  // x S
constexpr double kNewPinIconSize = 24;
constexpr double kNewPinLabelSize = 14;

QWidget* fieldLabel(const QString& text) {
  return new kit::WlaPrimaryText(
      {.text = text,
       .color = shell::themeColor(&config::ColorConfig::primaryTextColor),
       .size = kNewPinLabelSize});
}

// What the page's state machine reaches: the application around the page.
SetNewPinBloc::Dependencies setNewPinDependencies(const PageContext& context) {
  // The registry is dereferenced without a check, so the context must bring one. Anything else
  // that is absent stays empty here: a use case that is not registered remains a null pointer, and
  // without an update hand-over showUpdatePop remains an empty function.
  SetNewPinBloc::Dependencies deps;
  deps.router = context.router;
  deps.loadingIndicatorBloc = context.loadingIndicatorBloc;
  deps.popupBloc = context.popupBloc;
  deps.timeOutBloc = context.timeOutBloc;
  deps.appInitBloc = context.appInitBloc;
  deps.repo = context.repo;
  // Registered only without token-based login.
  framework::ServiceRegistry& registry = *context.registry;
  if (registry.isRegistered<ActivateWithPinFlowCode>()) {
    deps.activateWithPinFlowCode = registry.get<ActivateWithPinFlowCode>();
  }
  if (registry.isRegistered<ActivateMultiUserWithPinFlowCode>()) {
    deps.activateMultiUserWithPinFlowCode = registry.get<ActivateMultiUserWithPinFlowCode>();
  }
  if (context.updateHandOver) deps.showUpdatePop = context.updateHandOver->showUpdatePop;
  return deps;
}

}  // namespace

// The onboarding flow's arguments come first, even if an ActivationBloc is given as well; with
// neither source both strings stay empty. SetNewPinState::copyWith carries the two values on
// unchanged, so what is read here is what activate later sends.
set_new_pin::SetNewPinState SetNewPinPage::initialState(const SetNewPinRouteArgs& args) {
  set_new_pin::SetNewPinState state;
  if (args.trelluFlow) {
    state.username = args.username;
    state.activationCode = args.activationCode;
  } else if (const ActivationBloc* activationBloc = args.activationBloc) {
    state.username = activationBloc->state().username;
    state.activationCode = activationBloc->state().activationCode;
  }
  return state;
}

// context_ and args_ are declared before bloc_ and so are initialised first. The bloc must be
// built from these members, because the parameters have been moved from by then.
SetNewPinPage::SetNewPinPage(PageContext context, SetNewPinRouteArgs args, QWidget* parent)
    : QWidget(parent),
      context_(std::move(context)),
      args_(std::move(args)),
      bloc_(new SetNewPinBloc(initialState(args_), args_.isAddUserFlow,
                              setNewPinDependencies(context_), this)) {
  QVBoxLayout* page =
      internal::pageColumn(this, shell::themeColor(&config::ColorConfig::backgroundColor));
  addHeader(page);
  addForm(page);
  addFooter(page);
  // Subscribed last, since the handler uses the button and both fields, which the three calls
  // above create.
  states_ = bloc_->listen(
      [this](const set_new_pin::SetNewPinState& state) { _handleSetNewPinState(state); });
}

void SetNewPinPage::addHeader(QVBoxLayout* page) {
  const l10n::S& s = l10n::S::current();
  // Header (`SetNewPinScreenHeader`): back only when adding a user by hand; close always.
  const bool showBack = args_.isAddUserFlow && !args_.trelluFlow;
  header_ = new kit::WlaHeader(
      {.leadingIcon = svgAsset(QStringLiteral("assets/commons/back_button.svg")),
       .leadingHeight = kNewPinIconSize,
       .leadingWidth = kNewPinIconSize,
       .trailingHeight = kNewPinIconSize,
       .trailingWidth = kNewPinIconSize,
       .showLeading = showBack,
       .onLeadingTap = [this] { goBack(); },
       .trailingIcon = svgAsset(QStringLiteral("assets/commons/close_square.svg")),
       .onTrailingTap = [this] { close(); },
       .title = s.createNewPinScreen_createNewPin(),
       .backgroundColor = shell::themeColor(&config::ColorConfig::backgroundColor),
       .leadingName = kit::wlaAccessibleText(kit::WlaAccessibleText::back),
       .trailingName = kit::wlaAccessibleText(kit::WlaAccessibleText::close)});
  page->addWidget(header_);
}

// The PIN rules, then the new PIN and its confirmation.
void SetNewPinPage::addForm(QVBoxLayout* page) {
  const l10n::S& s = l10n::S::current();
  auto* form =
      new internal::ScaledColumn(QMarginsF(kNewPinMargin, kNewPinMargin, kNewPinMargin, 0));
  QVBoxLayout* column = form->column();
  hint_ = new PinValidationHint;
  column->addWidget(hint_);
  column->addWidget(new internal::ScaledGap(kHintGap));

  const QString eye = svgAsset(QStringLiteral("assets/commons/eye.svg"));
  const QString hide = svgAsset(QStringLiteral("assets/commons/hide.svg"));
  column->addWidget(fieldLabel(s.createNewPinScreen_labelPin()));
  column->addWidget(new internal::ScaledGap(kNewPinLabelGap));
  // The submit handler looks up confirmPinField_ when it runs. That member is still null at this
  // point and is set further down, before the user can reach the field.
  newPinField_ = new kit::WlaSecureTextFieldWrapper(
      {.showIcon = eye,
       .hideIcon = hide,
       .hintText = s.createNewPinScreen_enterNewPin(),
       // The keyboard's next action: on to the confirmation.
       .onSubmitted = [this](const QStringList&) { confirmPinField_->field()->setFocus(); },
       .onChanged =
           [this](const QStringList& pin) {
             bloc_->add(set_new_pin::UpdateNewPinEvent{bridge::SecretList(pin)});
           },
       .autofocus = true,
       .accessibleName = s.createNewPinScreen_labelPin()});
  column->addWidget(newPinField_);
  column->addWidget(new internal::ScaledGap(kNewPinFieldGap));

  column->addWidget(fieldLabel(s.createNewPinScreen_confirmPinLabel()));
  column->addWidget(new internal::ScaledGap(kNewPinLabelGap));
  confirmPinField_ = new kit::WlaSecureTextFieldWrapper(
      {.showIcon = eye,
       .hideIcon = hide,
       .hintText = s.createNewPinScreen_confirmPin(),
       .onSubmitted =
           [this](const QStringList&) {
             const set_new_pin::SetNewPinState& state = bloc_->state();
             // Submitting from the keyboard bypasses the button, so the button's condition is
             // repeated here: with either field empty nothing is sent.
             if (!state.newPin.isEmpty() && !state.confirmPin.isEmpty()) activate();
           },
       .onChanged =
           [this](const QStringList& pin) {
             bloc_->add(set_new_pin::UpdateConfirmPinEvent{bridge::SecretList(pin)});
           },
       .autofocus = false,
       .accessibleName = s.createNewPinScreen_confirmPinLabel()});
  column->addWidget(confirmPinField_);
  page->addWidget(form);
  // The stretch takes the spare height, keeping the form at the top and the footer, added next, at
  // the bottom.
  page->addStretch(1);
}

void SetNewPinPage::addFooter(QVBoxLayout* page) {
  const l10n::S& s = l10n::S::current();
  // Footer (`SetNewPinScreenFooter`): enabled once both fields hold something.
  activateButton_ = internal::disabledFooterButton(
      s.createNewPinScreen_labelActivate(), [this] { activate(); }, context_.clock);
  page->addWidget(new internal::ScreenFooter(activateButton_));
}

// The subscription ends first, so a state emitted while the bloc closes can't reach widgets that
// are about to go. The bloc object itself is a child of the page and is deleted with it
// afterwards.
SetNewPinPage::~SetNewPinPage() {
  states_.cancel();
  bloc_->close();
}

void SetNewPinPage::_handleSetNewPinState(const set_new_pin::SetNewPinState& state) {
  // Looks just at emptiness. Two different PINs also enable the button, since the page doesn't
  // compare them.
  activateButton_->setDisabled(state.newPin.isEmpty() || state.confirmPin.isEmpty());
  if (state.clearPin) {
    newPinField_->field()->clear();
    confirmPinField_->field()->clear();
    newPinField_->field()->setFocus();
    // Answers the one-shot request. copyWith keeps clearPin unless it is given a new value, so a
    // flag left standing could empty the fields again on a later state, in the middle of the
    // user's typing.
    bloc_->add(set_new_pin::ResetPinStateEvent{});
  }
}

// Reached from the footer button and from submitting the confirmation field. The event carries
// copies of the state's values but not the confirmation, so a handler that compares the two PINs
// has to take confirmPin from the bloc's state. The bloc's isSubmission recognises this event by
// its type.
void SetNewPinPage::activate() {
  const set_new_pin::SetNewPinState& state = bloc_->state();
  bloc_->add(
      set_new_pin::SetNewPinAndActivateEvent{state.username, state.activationCode, state.newPin});
}

void SetNewPinPage::goBack() {
  if (ActivationBloc* activationBloc = args_.activationBloc) {
    // Sent before the pop, so the activation screen is told to drop the entered code before it is
    // shown again. Without an ActivationBloc just the pop remains.
    activationBloc->add(activation::ClearActivationCodeEvent{});
  }
  if (context_.router != nullptr) context_.router->maybePop();
}

// When adding a user, close skips the screens in between and returns to the login route, without
// clearing the activation code. Otherwise it does the same as back, even though the back button is
// hidden in that case.
void SetNewPinPage::close() {
  if (args_.isAddUserFlow) {
    if (context_.router != nullptr) {
      // The route is found by this text, so it has to match the name the login route is registered
      // under.
      context_.router->popUntilRouteWithName(QStringLiteral("LoginRoute"));
    }
  } else {
    goBack();
  }
}

}  // namespace rododez::account
