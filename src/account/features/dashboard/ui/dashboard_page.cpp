/*
 * Shows the two screens of the login transaction: the dashboard, where the number is typed or
 * pasted and sent, and the page that confirms it was accepted. On the dashboard, typing, pasting,
 * sending and the logout tap become events for a state machine the page owns, and its states come
 * back through one listener that switches the send button and empties the field. The status page
 * holds that state machine only weakly, so it copies the user id when it is made. The dashboard's
 * state machine has to exist before its header and body are built, since their callbacks capture a
 * bare pointer to it.
 */
#include "account/features/dashboard/ui/dashboard_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <limits>

#include "account/features/internal/screen_layout.h"
#include "account/features/settings/settings_route.h"
#include "config/color_config.h"
#include "kit/buttons/wla_icon_button.h"
#include "kit/buttons/wla_icon_text_button.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/images/wla_svg_image.h"
#include "kit/inputs/wla_pin_code_field.h"
#include "kit/texts/wla_texts.h"
#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_accessible_texts.h"
#include "kit/utils/wla_colors.h"
#include "l10n/generated/l10n.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/core/services/app_links_services.h"

namespace rododez::account {

namespace {

using internal::svgAsset;

// The label comes from the language in force at the call, so the text does not follow a later
// change by itself and both pages call this again then. With the id "anna" the result is the label
// followed by ": anna"; an empty id leaves the label, the colon and the blank.
QString headerTitle(const QString& userId) {
  return l10n::S::current().activationScreen_labelUsername() + QStringLiteral(": ") + userId;
}

// The transaction status page is white, whatever the theme's background (as the dashboard is).
void paintWhite(QWidget* page) {
  // A plain child widget does not paint its palette's window colour by itself; without this the
  // colour set below would not show.
  page->setAutoFillBackground(true);
  QPalette background = page->palette();
  background.setColor(QPalette::Window, Qt::white);
  page->setPalette(background);
}

// What the dashboard's state machine reaches: the application around the page.
DashboardBloc::Dependencies dashboardDependencies(const PageContext& context) {
  // The context needs a registry, which is used unchecked here. The loading indicator and the
  // popup go over as bare pointers, which keep nothing alive; the page's own context outlasts the
  // state machine because it is declared before it. The version source stays unset, so the logout
  // falls back on the configuration read at start-up.
  DashboardBloc::Dependencies deps;
  deps.logout = context.registry->get<Logout>();
  deps.authRepository = context.registry->get<AuthRepository>();
  deps.repo = context.repo;
  deps.router = context.router;
  deps.loadingIndicator = context.loadingIndicatorBloc.get();
  deps.popup = context.popupBloc.get();
  return deps;
}

// With stretch 0 against 1 the text gets all the spare width, and the top alignment keeps the
// number beside the first line when the text is taller. The row has no parent until the caller
// puts it in a layout.
QWidget* instruction(const QString& number, const QString& text) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new kit::WlaPrimaryText({.text = number, .size = 14}), 0, Qt::AlignTop);
  auto* body = new kit::WlaPrimaryText({.text = text, .size = 14, .weight = 400});
  layout->addWidget(body, 1);
  return row;
}

}  // namespace

// The clock is looked up in context_ and not in the parameter, which has been moved from by then.
// That relies on context_ being declared before clock_ in the class, as members are initialised in
// that order.
DashboardPage::DashboardPage(PageContext context, bridge::UserIdModel userIdModel, Desktop desktop,
                             QWidget* parent)
    : WlaScaled<QWidget>(parent),
      context_(std::move(context)),
      desktop_(std::move(desktop)),
      clock_(context_.clock != nullptr ? context_.clock : &platform::Clock::system()) {
  setObjectName(QStringLiteral("DashboardPage"));
  // The dashboard starts the count afresh, whether one runs or its start still waits in the queue.
  if (shell::TimeOutBloc* timeOut = context_.timeOutBloc.get()) {
    timeOut->add(shell::StartFreshTimer{std::chrono::seconds(600)});
  }
  // An absent id becomes an empty string here, and the same value goes to the state machine and to
  // the title.
  userId_ = userIdModel.userId.value_or(QString());
  bloc_ = std::make_unique<DashboardBloc>(userId_, dashboardDependencies(context_));
  // Opened only while this page still exists; a page gone within the delay opens nothing.
  clock_->runAfter(kOpenDelay, [this, alive = liveness_.watch()] {
    if (alive) openConfirmation();
  });

  QVBoxLayout* layout = internal::pageColumn(this, Qt::white);
  addHeader(layout);
  addBody(layout);
  // Subscribed last, because the listener writes to the send button and the code field, which
  // exist only after the body has been added.
  states_ = bloc_->listen([this](const dashboard::DashboardState& state) { onState(state); });
}

// Logout at the left, the settings at the right, the user's contract number as the title.
void DashboardPage::addHeader(QVBoxLayout* layout) {
  DashboardBloc* bloc = bloc_.get();
  shell::AppRouter* router = context_.router;
  header_ = new kit::WlaHeader(
      {.leadingIcon = svgAsset(QStringLiteral("assets/commons/logout.svg")),
       .leadingHeight = 24,
       .leadingWidth = 24,
       .onLeadingTap = [bloc] { bloc->add(dashboard::LogoutEvent{}); },
       .trailingIcon = svgAsset(QStringLiteral("assets/commons/setting.svg")),
       .onTrailingTap =
           [router, bloc] {
             if (router != nullptr) {
               // The settings get this dashboard's state machine and no login one, so they work on
               // the same object as this page. The router is checked when the tap comes; without
               // one the tap does nothing.
               router->push(SettingsRoute(SettingsRouteArgs{.isLoginFlow = false,
                                                            .isUserLoggedIn = true,
                                                            .loginBloc = {},
                                                            .dashboardBloc = bloc}));
             }
           },
       .title = headerTitle(userId_),
       .backgroundColor = Qt::white,
       .leadingName = l10n::S::current().settingsScreen_settingsLogout(),
       .trailingName = l10n::S::current().settingsScreen_settingsTitle()});
  // First in the header, where focus handed on without the customer would otherwise land.
  kit::markNoFocusReturn(header_->leadingButton());
  layout->addWidget(header_);
}

// The steps and their link, then the code field with its paste button, then the send button.
void DashboardPage::addBody(QVBoxLayout* layout) {
  const l10n::S& s = l10n::S::current();
  DashboardBloc* bloc = bloc_.get();
  auto* content = new QWidget;
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(24, 16, 24, 24);
  body->setSpacing(12);
  auto* instructions = new QHBoxLayout;
  auto* steps = new QVBoxLayout;
  steps->setSpacing(8);
  // The blanks after each number are the gap to the text, as the row's own spacing is zero.
  steps->addWidget(instruction(QStringLiteral("1.  "), s.sendTransactionScreen_description()));
  steps->addWidget(instruction(QStringLiteral("2.  "), s.sendTransactionScreen_description2()));
  steps->addWidget(instruction(QStringLiteral("3.  "), s.sendTransactionScreen_description3()));
  steps->addWidget(instruction(QStringLiteral("4.  "), s.sendTransactionScreen_description4()));
  instructions->addLayout(steps, 1);
  const std::function<void()> openUrl =
      desktop_.openTransactionUrl ? desktop_.openTransactionUrl : [this] {
        shell::AppLinksServices::handleLinks({.type = shell::AppLinkType::sendTransaction},
                                             context_.localeServices.get());
      };
  link_ = new kit::WlaOutlineButton(
      {.label = s.sendTransactionScreen_linkLabel(), .onTap = openUrl, .clock = clock_});
  instructions->addWidget(link_, 0, Qt::AlignTop);
  body->addLayout(instructions);
  body->addSpacing(12);
  body->addWidget(new kit::WlaPrimaryText(
      {.text = s.sendTransactionId_verificationCodeLabel(), .size = 15, .weight = 600}));
  // Made before the code field, which takes the button in as its child.
  paste_ = new kit::WlaIconTextButton(
      {.onTap = [this] { paste(); },
       .svg = svgAsset(QStringLiteral("assets/token_login_screen/paste-icon.svg")),
       .label = s.dashboardScreen_pasteBtn()});
  // Each change the field reports goes to the state machine, and the state's pin is what the send
  // button and Enter work from. That is why the text handed to the submit callback is ignored.
  codeField_ = new kit::WlaPinCodeField(
      {.child = paste_,
       .onChanged = [bloc](const QString& code) { bloc->add(dashboard::UpdatePinEvent{code}); },
       .onSubmitted = [this](const QString&) { submit(); },
       .accessibleName = s.sendTransactionId_verificationCodeLabel()});
  body->addWidget(codeField_);
  body->addStretch();
  // Starts disabled to match the empty pin of a new state; the state listener enables it. The tap
  // reads the pin when it comes, not when the button is built, so the event carries the latest
  // one.
  send_ = new kit::WlaPrimaryButton(
      {.label = s.sendTransactionScreen_labelSendTransactionId(),
       .backgroundColor = shell::themeColor(&config::ColorConfig::primaryColor),
       .labelColor = Qt::white,
       .disabled = true,
       .width = std::numeric_limits<double>::infinity(),
       .onTap =
           [bloc] { bloc->add(dashboard::SendLoginTransactionEvent{bloc->state().pin.trimmed()}); },
       .clock = clock_});
  body->addWidget(send_);
  auto* scroll = new QScrollArea;
  scroll->setFocusPolicy(Qt::NoFocus);  // what it holds takes the focus, not the frame
  scroll->setWidget(content);
  // The content grows with the window, and the stretch above the send button then holds the button
  // at the bottom. In a window too low for everything the content keeps its minimum height and
  // scrolls.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  layout->addWidget(scroll, 1);
}

// The subscription goes first, so no state reaches a page that is being taken down, and the state
// machine is closed last. All this runs while the members still exist. The delayed opening needs
// no cancelling: its watch ends with the page's liveness.
DashboardPage::~DashboardPage() {
  states_.cancel();
  if (shell::TimeOutBloc* timeOut = context_.timeOutBloc.get()) {
    timeOut->add(shell::StopTimerIfActive{});
  }
  // Withdrawn also by a page that goes within its delay: a closed transaction result may have
  // opened confirmation meanwhile, and no dashboard is left to hold it open.
  shell::TransactionConfirmation* confirmation =
      confirmation_ != nullptr ? confirmation_ : shell::TransactionConfirmation::of(this);
  if (confirmation != nullptr) confirmation->setOpenForTransaction(false);
  bloc_->close();
}

void DashboardPage::changeEvent(QEvent* event) {
  WlaScaled<QWidget>::changeEvent(event);
  // The title joins a message and the user's id: it is formed again in the new language.
  if (event->type() == QEvent::LanguageChange) header_->titleText()->setText(headerTitle(userId_));
}

// The object found is remembered, so the destructor withdraws the confirmation from the same one.
// If none is found nothing is opened, the pointer stays null and the destructor looks once more.
void DashboardPage::openConfirmation() {
  confirmation_ = shell::TransactionConfirmation::of(this);
  if (confirmation_ != nullptr) confirmation_->setOpenForTransaction(true);
}

void DashboardPage::onState(const dashboard::DashboardState& state) {
  // Judged anew on every state: "12345" keeps the button disabled, "123456" enables it, and
  // deleting a character disables it again.
  send_->setDisabled(state.pin.size() != kCodeLength);
  if (state.clearPin) {
    codeField_->lineEdit()->clear();
    // Only while the dashboard is shown: a page pushed over it (the status page) keeps the focus
    // it gave its own button, and no key goes to a field nobody sees.
    if (isVisible()) codeField_->lineEdit()->setFocus();
    // Tells the state machine that the request has been carried out. Every state that still has
    // clearPin set would empty the field again, whatever had been typed since.
    bloc_->add(dashboard::ResetPinStateEvent{});
  }
}

// Enter in the code field comes here. The pin "123456" is sent; "12345" sends nothing and leaves
// the customer in the field to complete it.
void DashboardPage::submit() {
  const QString pin = bloc_->state().pin.trimmed();
  if (pin.size() == kCodeLength) {
    bloc_->add(dashboard::SendLoginTransactionEvent{pin});
  } else {
    codeField_->lineEdit()->setFocus();
  }
}

void DashboardPage::paste() {
  const QString text = desktop_.readClipboard
                           ? desktop_.readClipboard()
                           : QGuiApplication::clipboard()->text(QClipboard::Clipboard);
  // An empty clipboard, or one that holds no text, such as a picture, leaves the field, the focus
  // and the state as they were.
  if (text.isEmpty()) return;
  // Moves the focus off the paste button, so that Enter next submits the code instead of pasting
  // again.
  codeField_->lineEdit()->setFocus();
  // A longer text is cut to the code's length: "12345678" becomes "123456", and the line break
  // copied along with "123456" is dropped. A shorter one is taken as it is, less the blanks around
  // it, and can be completed by hand.
  const QString code = (text.size() > kCodeLength ? text.left(kCodeLength) : text).trimmed();
  codeField_->lineEdit()->setText(code);
  // Sent from here so that the state gets the pasted code whether or not the field reports a text
  // set by the program.
  bloc_->add(dashboard::UpdatePinEvent{code});
}

// The user id has to be read before the state machine's pointer is moved on to the header below;
// the message is a separate member and is still intact for the body. Without a dashboard the id is
// empty.
SendTransactionStatusPage::SendTransactionStatusPage(PageContext context,
                                                     SendTransactionStatusRouteArgs args,
                                                     QWidget* parent)
    : WlaScaled<QWidget>(parent),
      context_(std::move(context)),
      userId_(args.dashboardBloc ? args.dashboardBloc->state().userId : QString()) {
  setObjectName(QStringLiteral("SendTransactionStatusPage"));
  paintWhite(this);
  auto* layout = new QVBoxLayout(this);
  // No margins here, so the header reaches the page's edges; the body brings its own.
  layout->setContentsMargins(0, 0, 0, 0);
  addHeader(layout, std::move(args.dashboardBloc));
  addBody(layout, args.message);
}

// Logout (through the dashboard's state machine, while it exists) and close.
void SendTransactionStatusPage::addHeader(QVBoxLayout* layout,
                                          QPointer<DashboardBloc> dashboardBloc) {
  header_ = new kit::WlaHeader(
      {.leadingIcon = svgAsset(QStringLiteral("assets/commons/logout.svg")),
       .leadingHeight = 24,
       .leadingWidth = 24,
       .onLeadingTap =
           [dashboardBloc] {
             if (dashboardBloc) dashboardBloc->add(dashboard::LogoutEvent{});
           },
       .trailingIcon = svgAsset(QStringLiteral("assets/commons/close_square.svg")),
       .onTrailingTap = [this] { goBack(); },
       .title = headerTitle(userId_),
       .backgroundColor = Qt::white,
       .leadingName = l10n::S::current().settingsScreen_settingsLogout(),
       .trailingName = kit::wlaAccessibleText(kit::WlaAccessibleText::close)});
  layout->addWidget(header_);
}

// The success icon, title and message, then the button back to the dashboard.
void SendTransactionStatusPage::addBody(QVBoxLayout* layout, const QString& message) {
  const l10n::S& s = l10n::S::current();
  auto* body = new QVBoxLayout;
  body->setContentsMargins(24, 24, 24, 24);
  body->setSpacing(16);
  // This stretch and the one after the message share the spare height, which centres the icon and
  // texts and pushes the button to the bottom.
  body->addStretch();
  body->addWidget(
      new kit::WlaSvgImage({.svg = svgAsset(QStringLiteral("assets/commons/success_icon.svg")),
                            .height = 70,
                            .width = 70}),
      0, Qt::AlignHCenter);
  body->addWidget(new kit::WlaPrimaryText({.text = s.sendTransactionId_labelSuccess(),
                                           .size = 18,
                                           .alignment = Qt::AlignHCenter,
                                           .weight = 600}));
  body->addWidget(new kit::WlaPrimaryText(
      {.text = message, .size = 14, .alignment = Qt::AlignHCenter, .weight = 400}));
  body->addStretch();
  button_ = new kit::WlaPrimaryButton(
      {.label = s.sendTransactionStatusScreen_btnText(),
       .backgroundColor = shell::themeColor(&config::ColorConfig::primaryColor),
       .labelColor = Qt::white,
       // The page's one button: Enter presses it.
       .autofocus = true,
       .width = std::numeric_limits<double>::infinity(),
       .onTap = [this] { goBack(); }});
  body->addWidget(button_);
  layout->addLayout(body, 1);
}

// The close icon and the button both end here; without a router the tap does nothing.
void SendTransactionStatusPage::goBack() {
  if (context_.router != nullptr) context_.router->maybePop();
}

void SendTransactionStatusPage::changeEvent(QEvent* event) {
  WlaScaled<QWidget>::changeEvent(event);
  // Uses the id copied at construction, so the title can be formed again even after the
  // dashboard's state machine has gone.
  if (event->type() == QEvent::LanguageChange) header_->titleText()->setText(headerTitle(userId_));
}

}  // namespace rododez::account
