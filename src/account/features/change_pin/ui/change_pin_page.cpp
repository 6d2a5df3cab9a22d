/*
 * Builds the change-PIN form and connects it to its state machine in both directions. Each edit
 * goes to the ChangePinBloc as an update event, and the emitted state comes back through
 * onState(), which enables the button and empties the fields on request. The button and Enter in
 * the last field both end in submit(), which sends the PINs held in the state rather than reading
 * the widgets.
 */
#include "account/features/change_pin/ui/change_pin_page.h"

#include "account/features/internal/screen_layout.h"
#include "account/features/set_new_pin/ui/pin_validation_hint.h"
#include "config/color_config.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/texts/wla_texts.h"
#include "kit/utils/wla_accessible_texts.h"
#include "kit/utils/wla_colors.h"
#include "l10n/generated/l10n.h"
#include "shell/core/extensions/string_extensions.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <limits>

namespace rododez::account {
namespace {

using internal::svgAsset;

// With these values a label stands 8 above its own field but 18 below whatever precedes it, so it
// reads as part of the field under it.
constexpr double kChangePinMargin = 20;
constexpr double kChangePinLabelGap = 8;
constexpr double kChangePinFieldGap = 18;

// The two callbacks have the same type, so the compiler does not notice when they are swapped: the
// edit handler comes first, the Enter handler second.
kit::WlaSecureTextFieldWrapper* pinField(const QString& name, const QString& hint, bool autofocus,
                                         std::function<void(const QStringList&)> onChanged,
                                         std::function<void(const QStringList&)> onSubmitted) {
  return new kit::WlaSecureTextFieldWrapper(
      {.showIcon = svgAsset(QStringLiteral("assets/commons/eye.svg")),
       .hideIcon = svgAsset(QStringLiteral("assets/commons/hide.svg")),
       .hintText = hint,
       .onSubmitted = std::move(onSubmitted),
       .onChanged = std::move(onChanged),
       .autofocus = autofocus,
       .accessibleName = name});
}

}  // namespace

ChangePinPage::ChangePinPage(PageContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  // The order matters: the field handlers use bloc_, and onState() dereferences the fields and the
  // button, so the state machine comes first and the subscription last.
  bloc_ = new ChangePinBloc(context_, context_.registry->get<ChangePin>(), this);
  QVBoxLayout* page =
      internal::pageColumn(this, shell::themeColor(&config::ColorConfig::backgroundColor));
  addHeader(page);
  addForm(page);
  addChangeButton(page);
  states_ = bloc_->listen([this](const change_pin::ChangePinState& state) { onState(state); });
}

void ChangePinPage::addHeader(QVBoxLayout* page) {
  header_ = internal::backAndCloseHeader(
      context_.router, l10n::S::current().changePinScreen_changePinHeaderText(),
      shell::themeColor(&config::ColorConfig::backgroundColor), QStringLiteral("DashboardRoute"));
  page->addWidget(header_);
}

// The three PIN fields with their labels and the PIN rules, in a scroll area; Enter moves on to
// the next field, and in the last one changes the PIN once all three hold characters.
void ChangePinPage::addForm(QVBoxLayout* page) {
  const l10n::S& s = l10n::S::current();
  auto* form = new internal::ScaledColumn(
      QMarginsF(kChangePinMargin, kChangePinMargin, kChangePinMargin, kChangePinMargin));
  QVBoxLayout* column = form->column();
  column->addWidget(internal::inputLabel(s.changePinScreen_changePinCurrentPinFieldLabel()));
  column->addWidget(new internal::ScaledGap(kChangePinLabelGap));
  // The Enter handler names newPin_, which is still null at this point; it is read through this
  // only when Enter is pressed, after the whole form is built.
  currentPin_ = pinField(
      s.changePinScreen_changePinCurrentPinFieldLabel(),
      s.changePinScreen_changePinCurrentPinFieldPlaceholder(), true,
      [this](const QStringList& pin) {
        bloc_->add(change_pin::UpdateCurrentPinEvent{bridge::SecretList(pin)});
      },
      [this](const QStringList&) { newPin_->field()->setFocus(Qt::TabFocusReason); });
  column->addWidget(currentPin_);
  column->addWidget(new internal::ScaledGap(kChangePinFieldGap));
  column->addWidget(new PinValidationHint);
  column->addWidget(new internal::ScaledGap(kChangePinFieldGap));
  column->addWidget(internal::inputLabel(s.changePinScreen_changePinNewPinFieldLabel()));
  column->addWidget(new internal::ScaledGap(kChangePinLabelGap));
  newPin_ = pinField(
      s.changePinScreen_changePinNewPinFieldLabel(),
      s.changePinScreen_changePinNewPinFieldPlaceholder(), false,
      [this](const QStringList& pin) {
        bloc_->add(change_pin::UpdateNewPinEvent{bridge::SecretList(pin)});
      },
      [this](const QStringList&) { confirmPin_->field()->setFocus(Qt::TabFocusReason); });
  column->addWidget(newPin_);
  column->addWidget(new internal::ScaledGap(kChangePinFieldGap));
  column->addWidget(internal::inputLabel(s.changePinScreen_changePinConfirmPinFieldLabel()));
  column->addWidget(new internal::ScaledGap(kChangePinLabelGap));
  confirmPin_ = pinField(
      s.changePinScreen_changePinConfirmPinFieldLabel(),
      s.changePinScreen_changePinConfirmPinFieldPlaceholder(), false,
      [this](const QStringList& pin) {
        bloc_->add(change_pin::UpdateConfirmPinEvent{bridge::SecretList(pin)});
      },
      [this](const QStringList&) {
        const change_pin::ChangePinState& state = bloc_->state();
        // Enter does not pass through the button, so its disabled state gives no protection here
        // and the same condition is tested again. With the current PIN empty and the other two
        // filled, Enter does nothing.
        if (!state.currentPin.isEmpty() && !state.newPin.isEmpty() && !state.confirmPin.isEmpty()) {
          submit();
        }
      });
  column->addWidget(confirmPin_);
  column->addStretch(1);

  auto* scroll = new QScrollArea;
  scroll->setFocusPolicy(Qt::NoFocus);  // what it holds takes the focus, not the frame
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(form);
  scroll->viewport()->setAutoFillBackground(false);
  // QScrollArea::setWidget() turns automatic background filling on for the widget it takes, so
  // this has to come after that call for the page's colour to show through.
  form->setAutoFillBackground(false);
  page->addWidget(scroll, 1);
}

void ChangePinPage::addChangeButton(QVBoxLayout* page) {
  changeButton_ = new kit::WlaPrimaryButton(
      {.label = l10n::S::current().changePinScreen_changePinButtonText(),
       .backgroundColor = shell::themeColor(&config::ColorConfig::primaryColor),
       .labelColor = QColor(Qt::white),
       .disabled = true,
       .width = std::numeric_limits<double>::infinity(),
       .onTap = [this] { submit(); },
       .clock = context_.clock});
  page->addWidget(new internal::ScreenFooter(changeButton_));
}

ChangePinPage::~ChangePinPage() {
  // The subscription ends first, so closing the state machine cannot call onState() on a page that
  // is being destroyed. The state machine itself is a child object and is deleted later, by the
  // QObject base.
  states_.cancel();
  if (bloc_) bloc_->close();
}

void ChangePinPage::submit() {
  const change_pin::ChangePinState& state = bloc_->state();
  // The confirmation is not sent along, because the state machine compares it from its own state.
  bloc_->add(change_pin::ChangeUserPinEvent{state.currentPin, state.newPin});
}

void ChangePinPage::onState(const change_pin::ChangePinState& state) {
  if (state.clearPin) {
    currentPin_->field()->clear();
    newPin_->field()->clear();
    confirmPin_->field()->clear();
    currentPin_->field()->setFocus(Qt::OtherFocusReason);
    // The flag must be lowered again: update events copy the whole state, so with it still raised
    // the next typed character would bring another clearing state and be wiped at once.
    bloc_->add(change_pin::ResetPinStateEvent{});
  }
  // Tests only for emptiness. Two different new PINs still enable the button, and the mismatch is
  // reported after the press.
  changeButton_->setDisabled(state.currentPin.isEmpty() || state.newPin.isEmpty() ||
                             state.confirmPin.isEmpty());
}

}  // namespace rododez::account
