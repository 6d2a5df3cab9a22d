/*
 * Shows the activation form and leads on to choosing a new PIN, either with typed input or through
 * onboarding. Each edit goes to the `ActivationBloc` as an event; the state that comes back
 * switches the Continue button and, on request, empties the code field. On the typed path the next
 * page gets the bloc itself, while onboarding brings back the code and user name as plain values.
 */
#include "account/features/activation/ui/activation_page.h"

#include "account/features/internal/screen_layout.h"
#include "account/features/set_new_pin/set_new_pin_route.h"
#include "account/features/settings/settings_route.h"
#include "config/color_config.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/upper_case_text_formatter.h"
#include "kit/inputs/wla_password_input_field.h"
#include "kit/inputs/wla_text_input_field.h"
#include "kit/texts/wla_texts.h"
#include "kit/utils/wla_accessible_texts.h"
#include "l10n/generated/l10n.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/core/services/app_links_services.h"
#include "shell/route/app_router.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <limits>

namespace rododez::account {

namespace {

using internal::svgAsset;

constexpr double kActivationMargin = 20;    // x S, around the form
constexpr double kActivationLabelGap = 8;   // x S, between a label and its field
constexpr double kActivationFieldGap = 20;  // x S, between a field and the next label
constexpr double kLinkGap = 16;             // x S, around the links
constexpr double kActivationLabelSize = 14;

// One filter serves both fields. The Unicode option widens `\s` beyond ASCII, so that a no-break
// space pasted along with a code is removed too.
std::shared_ptr<const kit::TextInputFormatter> whitespaceFilter() {
  static const auto filter = kit::FilteringTextInputFormatter::deny(
      QRegularExpression(whitespacePattern(), QRegularExpression::UseUnicodePropertiesOption));
  return filter;
}

// A field label (`ActivationScreenLabel`).
QWidget* activationScreenLabel(const QString& text) {
  return new kit::WlaPrimaryText(
      {.text = text,
       .color = shell::themeColor(&config::ColorConfig::primaryTextColor),
       .size = kActivationLabelSize});
}

// A centred link in the primary colour (`ActivationScreenTextLink`).
kit::WlaPrimaryTextLink* activationScreenTextLink(const QString& text,
                                                  std::function<void()> onTap) {
  auto* link =
      new kit::WlaPrimaryTextLink({.text = text,
                                   .color = shell::themeColor(&config::ColorConfig::primaryColor),
                                   .alignment = Qt::AlignHCenter,
                                   .onTap = std::move(onTap)});
  return link;
}

}  // namespace

// Matches a single character, so a run of three blanks is three matches, each denied by the
// filter.
const QString& whitespacePattern() {
  static const QString pattern = QStringLiteral("[\\n\\s\\r ]");
  return pattern;
}

ActivationPage::ActivationPage(PageContext context, ActivationRouteArgs args, QWidget* parent)
    : QWidget(parent),
      context_(std::move(context)),
      args_(std::move(args)),
      bloc_(new ActivationBloc(this)) {
  // Onboarding is optional. Without a registered entry `startOnboarding_` stays empty, and
  // `showTrelluScreen` opens the route directly instead.
  if (context_.registry->isRegistered<OnboardingEntry>()) {
    startOnboarding_ = context_.registry->get<OnboardingEntry>()->start;
  }
  QVBoxLayout* page =
      internal::pageColumn(this, shell::themeColor(&config::ColorConfig::backgroundColor));
  addHeader(page);
  auto* form = new internal::ScaledColumn(
      QMarginsF(kActivationMargin, kActivationMargin, kActivationMargin, 0));
  addInputs(form->column());
  addWarningAndLinks(form->column());
  page->addWidget(form);
  // The stretch takes up the spare height, which keeps the form at the top and the footer at the
  // lower edge.
  page->addStretch(1);
  addFooter(page);
  // Subscribed last because the handler uses `continueButton_` and `codeField_`, which exist only
  // after `addFooter` and `addInputs` have run.
  states_ = bloc_->listen(
      [this](const activation::ActivationState& state) { _handleActivationState(state); });
}

void ActivationPage::addHeader(QVBoxLayout* page) {
  const l10n::S& s = l10n::S::current();
  // Header (`ActivationScreenHeader`): settings in a first enrolment, close in the add-user flow.
  const bool addUser = args_.isAddUserFlow;
  // The router and the flag are copied into the tap handler, so it does not reach into the page
  // that `maybePop` may be about to remove.
  shell::AppRouter* router = context_.router;
  header_ = new kit::WlaHeader(
      {.showLeading = false,
       .trailingIcon = svgAsset(addUser ? QStringLiteral("assets/commons/close_square.svg")
                                        : QStringLiteral("assets/commons/setting.svg")),
       .onTrailingTap =
           [router, addUser] {
             if (router == nullptr) return;
             if (addUser) {
               router->maybePop();
             } else {
               router->push(SettingsRoute());
             }
           },
       .title = s.multipleAccountView_labelCreateNewAccount(),
       .backgroundColor = shell::themeColor(&config::ColorConfig::backgroundColor),
       .trailingName = addUser ? kit::wlaAccessibleText(kit::WlaAccessibleText::close)
                               : s.settingsScreen_settingsTitle()});
  page->addWidget(header_);
}

// The user name and the activation code; Enter in the user name moves on to the code.
void ActivationPage::addInputs(QVBoxLayout* column) {
  const l10n::S& s = l10n::S::current();
  // User name (`ActivationScreenUsernameInput`): upper-cased, no white space of any kind.
  column->addWidget(activationScreenLabel(s.activationScreen_labelUsername()));
  column->addWidget(new internal::ScaledGap(kActivationLabelGap));
  usernameField_ = new kit::WlaTextInputField(
      {.autofocus = true,
       .hintText = s.activationScreen_enterUsername(),
       .enabled = true,
       .inputFormatters = {std::make_shared<kit::UpperCaseTextFormatter>(), whitespaceFilter()},
       .onChanged =
           [this](const QString& text) {
             bloc_->add(activation::UpdateUsernameEvent{text.trimmed()});
           },
       .accessibleName = s.activationScreen_labelUsername()});
  column->addWidget(usernameField_);
  column->addWidget(new internal::ScaledGap(kActivationFieldGap));

  // Activation code (`ActivationScreenActivationCodeInput`): obscured, white space filtered.
  column->addWidget(activationScreenLabel(s.activationScreen_labelActivationCode()));
  column->addWidget(new internal::ScaledGap(kActivationLabelGap));
  // Enter in this field takes the same path as the Continue button. With the user name still empty
  // it does nothing, because `continueToSetNewPin` checks both inputs again.
  codeField_ = new kit::WlaPasswordInputField(
      {.hintText = s.activationScreen_enterActivationCode(),
       .inputFormatters = {whitespaceFilter()},
       .onChanged =
           [this](const QString& text) {
             bloc_->add(activation::UpdateActivationCodeEvent{text.trimmed()});
           },
       .showIcon = svgAsset(QStringLiteral("assets/commons/eye.svg")),
       .hideIcon = svgAsset(QStringLiteral("assets/commons/hide.svg")),
       .onSubmitted = [this](const QString&) { continueToSetNewPin(); },
       .accessibleName = s.activationScreen_labelActivationCode()});
  column->addWidget(codeField_);
  // The user name's keyboard action is "next": Enter moves on to the code.
  QObject::connect(usernameField_->lineEdit(), &QLineEdit::returnPressed, codeField_,
                   [this] { codeField_->lineEdit()->setFocus(); });
}

// The update warning when asked for, then the links to an activation code and to support.
void ActivationPage::addWarningAndLinks(QVBoxLayout* column) {
  const l10n::S& s = l10n::S::current();
  if (args_.showUpdateNecessaryWarning) {
    column->addWidget(new internal::ScaledGap(kActivationFieldGap));
    const std::shared_ptr<UpdateHandOver>& handOver = context_.updateHandOver;
    // Either the hand-over or its builder may be missing; both cases fall back to the plain text,
    // so a requested warning does not depend on the update prompt being set up.
    warning_ = handOver && handOver->updateNecessaryWarning
                   ? handOver->updateNecessaryWarning()
                   : new kit::WlaPrimaryText({.text = s.update_necessary_warning(), .size = 13});
    column->addWidget(warning_);
  }

  column->addWidget(new internal::ScaledGap(kLinkGap));
  getCodeLink_ = activationScreenTextLink(s.activationScreen_getActivationCode(),
                                          [this] { showTrelluScreen(); });
  column->addWidget(getCodeLink_);
  column->addWidget(new internal::ScaledGap(kLinkGap));
  supportLink_ = activationScreenTextLink(s.activationScreen_contactSupport(), [this] {
    shell::AppLinksServices::handleLinks({.type = shell::AppLinkType::support},
                                         context_.localeServices.get());
  });
  column->addWidget(supportLink_);
}

void ActivationPage::addFooter(QVBoxLayout* page) {
  const l10n::S& s = l10n::S::current();
  // Footer (`ActivationScreenFooter`): Continue, enabled once both inputs hold something.
  continueButton_ = internal::disabledFooterButton(
      s.activationScreen_labelContinue(), [this] { continueToSetNewPin(); }, context_.clock);
  page->addWidget(new internal::ScreenFooter(continueButton_));
}

ActivationPage::~ActivationPage() {
  // The subscription goes first, so that closing the bloc cannot call back into a page being
  // destroyed. The bloc itself is a child of the page and is deleted by Qt after this body.
  states_.cancel();
  bloc_->close();
}

// Reads the bloc's state, not the fields. The Continue button's disabled test is the exact
// opposite of this one, so the two must change together.
bool ActivationPage::inputComplete() const {
  const activation::ActivationState& state = bloc_->state();
  return !state.username.isEmpty() && !state.activationCode.isEmpty();
}

void ActivationPage::_handleActivationState(const activation::ActivationState& state) {
  continueButton_->setDisabled(state.username.isEmpty() || state.activationCode.isEmpty());
  // The request has to be withdrawn once served. If the flag stayed set, the next edit of the user
  // name would produce another state carrying it, and the code typed meanwhile would be emptied
  // again. The reset leaves both texts as they are.
  if (state.clearActivationCode) {
    codeField_->lineEdit()->clear();
    codeField_->lineEdit()->setFocus();
    bloc_->add(activation::ResetActivationCodeStateEvent{});
  }
}

void ActivationPage::continueToSetNewPin() {
  if (!inputComplete() || context_.router == nullptr) return;
  SetNewPinRouteArgs args;
  // The next page reads the inputs from this bloc, which lives only as long as this page. That is
  // why the route is pushed on top here and the activation page is not replaced.
  args.activationBloc = bloc_;
  args.isAddUserFlow = args_.isAddUserFlow;
  context_.router->push(SetNewPinRoute(std::move(args)));
}

void ActivationPage::showTrelluScreen() {
  // Drops the tap when `begin` refuses, which keeps a second tap from starting onboarding twice.
  // Every path after a successful `begin` needs a matching `reopen`: through `onStartAnswered`
  // when an entry is registered, otherwise directly below.
  if (!onboardingStart_.begin()) return;
  const l10n::S& s = l10n::S::current();
  OnboardingHandBack handBack;
  // The answer may arrive after the page has gone; the `QPointer` is then null and there is
  // nothing left to reopen.
  handBack.onStartAnswered = [self = QPointer<ActivationPage>(this)] {
    if (self) self->onboardingStart_.reopen();
  };
  // Empty entries are skipped, so the list can be shorter than `usersList`: two users and a null
  // pointer give two identifiers.
  for (const shell::UserDetailsPtr& user : args_.usersList) {
    if (user) handBack.userList.append(user->userId);
  }
  handBack.loadingPopupText = s.activationScreen_labelActivation();
  handBack.secondaryLoadingPopupText = s.loadingStatus_labelInProgress();
  // Copied for the callback below, which may run when this page no longer exists and therefore
  // must not capture it.
  shell::AppRouter* router = context_.router;
  const bool addUser = args_.isAddUserFlow;
  handBack.onReceivedActivationCode = [router, addUser](const QString& activationCode,
                                                        const QString& username) {
    if (router == nullptr) return;
    SetNewPinRouteArgs args;
    // No bloc is set on this path; the code and user name travel in the record, and `trelluFlow`
    // marks where they came from.
    args.isAddUserFlow = addUser;
    args.trelluFlow = true;
    args.activationCode = activationCode;
    args.username = username;
    // Removal stops at the activation screen, so going back from the new PIN leads there and not
    // into onboarding. The name is compared as text; renaming the route means changing this
    // literal as well.
    router->pushAndPopUntil(SetNewPinRoute(std::move(args)), [](const QString& name) {
      return name == QLatin1String("ActivationRoute");
    });
  };
  if (startOnboarding_) {
    startOnboarding_(std::move(handBack));
  } else {
    // Nothing is fetched: the route opens with the hand-back alone.
    onboardingStart_.reopen();
    // The link is already usable again at this point, so a missing router costs only this one tap.
    if (router != nullptr) {
      router->push(framework::routeNamed(shell::kTrelluRouteName, std::move(handBack)));
    }
  }
}

}  // namespace rododez::account
