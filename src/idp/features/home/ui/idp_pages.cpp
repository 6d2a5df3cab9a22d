/*
 * Follows the app-init states and swaps in the page that fits: a spinner, the welcome page, a
 * login screen or the dashboard. States reach HomePage through its subscription, render() picks
 * the page and show() puts it in the stack; the pages answer by adding events to the same
 * appInitBloc, whose next state brings the next page. Screens that need the flow configuration
 * wait behind the spinner until loadFlowConfig() has stored it. The dashboard runs logout, PIN
 * change and device removal as coroutines, which must not touch the page after a wait unless it is
 * known to be alive.
 */
#include "idp/features/home/ui/idp_pages.h"

#include "config/color_config.h"
#include "framework/route/navigator.h"
#include "idp/features/home/ui/edit_users_list_bottom_sheet.h"
#include "idp/features/home/ui/idp_dialogs.h"
#include "idp/features/home/ui/idp_style.h"
#include "idp/headless_v2/ui/idp_icons.h"
#include "kit/buttons/wla_icon_button.h"
#include "kit/images/wla_svg_image.h"
#include "kit/indicators/circular_spinner.h"
#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_font.h"
#include "l10n/generated/l10n.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/features/root/transaction_confirmation.h"
#include "shell/features/settings_sheet/bottom_sheet_route.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace rododez::idp {

namespace {

// Sizes count in scaled points unless the caller says otherwise, so the font follows the window's
// width; with TextSize::points it is set once and stays.
QLabel* text(const QString& value, double size, int weight, Qt::Alignment alignment,
             const QColor& color = AppColors::primaryTextColor(),
             TextSize unit = TextSize::scaledPoints) {
  return styledLabel(value, size, weight, alignment, color, unit);
}

// The values fill the model by position: help, logout, title, remove device. The bar's accessible
// names and both menus take their texts from here, so they agree.
shell::TextConfigModel menuTexts() {
  const auto& s = l10n::S::current();
  return shell::TextConfigModel{s.menu_item_help(), s.menu_button_logout(), s.menu_title_settings(),
                                s.menu_item_remove_device()};
}

}  // namespace

FormTextConfigModel formTextConfig() { return FormTextConfigModel::fromMessages(); }

// ---- welcome

IdpWelcomePage::IdpWelcomePage(std::function<QWidget*()> loginScreenBuilder, QWidget* parent)
    : QWidget(parent), builder_(std::move(loginScreenBuilder)) {
  setObjectName(QStringLiteral("IdpWelcomePage"));
  stack_ = new QStackedLayout(this);
  welcome_ = new QWidget;
  welcome_->setObjectName(QStringLiteral("WelcomeContent"));
  fillPageBackground(welcome_);
  auto* column = new QVBoxLayout(welcome_);
  column->setContentsMargins(24, 0, 24, 0);
  column->addStretch();
  column->addSpacing(50);
  auto* logo =
      new kit::WlaSvgImage({.svg = plainAsset(QStringLiteral("assets/app_icon/app_icon.svg")),
                            .height = 100,
                            .width = 100});
  column->addWidget(logo, 0, Qt::AlignHCenter);
  column->addSpacing(30);
  const auto& s = l10n::S::current();
  auto* title = text(s.welcome_screen_title(), 24, 600, Qt::AlignCenter);
  title->setObjectName(QStringLiteral("WelcomeTitle"));
  column->addWidget(title);
  column->addSpacing(10);
  column->addWidget(text(s.welcome_screen_content(), 15, 400, Qt::AlignCenter));
  column->addSpacing(200);
  auto* button = new CustomButton(s.welcome_screen_button(),
                                  shell::themeColor(&config::ColorConfig::primaryColor),
                                  [this] { proceed(); });
  button->setObjectName(QStringLiteral("WelcomeButton"));
  // The page's one control: Return goes on to the login form at once.
  button->setAutofocus(true);
  column->addWidget(button, 0, Qt::AlignHCenter);
  column->addStretch();
  // The layout makes the page the parent of the welcome content, so it is deleted with the page if
  // the button is not pressed.
  stack_->addWidget(welcome_);
}

void IdpWelcomePage::proceed() {
  // A null welcome_ marks the step as done, so a second press before the content is deleted builds
  // no second login screen.
  if (welcome_ == nullptr) return;
  // An empty builder gives a blank page; calling an empty std::function would throw.
  login_ = builder_ ? builder_() : new QWidget;
  stack_->addWidget(login_);
  stack_->setCurrentWidget(login_);
  // This runs inside the press handler of a button that is a child of welcome_. Deleting at once
  // would destroy the button under its own call, so the deletion waits for the event loop.
  welcome_->deleteLater();
  welcome_ = nullptr;
}

// ---- dashboard

IdpDashboardPage::IdpDashboardPage(std::shared_ptr<IdpLogout> logout, PageContext dependencies,
                                   QWidget* parent)
    : QWidget(parent), logout_(std::move(logout)), deps_(std::move(dependencies)) {
  setObjectName(QStringLiteral("IdpDashboardPage"));
  fillPageBackground(this);
  // The user is copied here, before buildBar() and buildDeviceLine() read the name and device from
  // the copy. In another state loggedIn_ keeps its default values.
  if (deps_.appInitBloc) {
    if (const auto* loggedIn = std::get_if<shell::LoggedIn>(&deps_.appInitBloc->state()))
      loggedIn_ = *loggedIn;
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildBar());
  // Spare height is split 2 to 3 around the picture and its text: of 500 spare pixels, 200 go
  // above and 300 below, which puts them a little above the middle.
  column->addStretch(2);
  addContent(column);
  column->addStretch(3);
  column->addWidget(buildDeviceLine());
}

// Logout at the left, the menu at the right, the user's name as the title.
QWidget* IdpDashboardPage::buildBar() {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("DashboardBar"));
  // A plain child widget paints its Window colour only with auto-fill on; without it the page's
  // background would show in place of the bar's.
  bar->setAutoFillBackground(true);
  QPalette barPalette = bar->palette();
  barPalette.setColor(QPalette::Window, shell::themeColor(&config::ColorConfig::primaryColor));
  bar->setPalette(barPalette);
  bar->setFixedHeight(56);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 0, 16, 0);
  auto* logoutIcon = new kit::WlaIconButton(
      {.svg = icons::logout(),
       .tint = shell::themeColor(&config::ColorConfig::backgroundColor),
       .onTap = [this] { pressLogout(); },
       // Named as the settings sheet names its logout bar, so both read in the same language.
       .accessibleName = menuTexts().logout,
       .ringColor = shell::themeColor(&config::ColorConfig::backgroundColor)});
  logoutIcon->setObjectName(QStringLiteral("LogoutIcon"));
  // First in the bar, where focus handed on without the customer would otherwise land.
  kit::markNoFocusReturn(logoutIcon);
  row->addWidget(logoutIcon);
  auto* title = text(loggedIn_.name, 18, 600, Qt::AlignCenter,
                     shell::themeColor(&config::ColorConfig::backgroundColor));
  title->setObjectName(QStringLiteral("DashboardTitle"));
  // styledLabel() turns wrapping on. A long name would then break into lines that have to share
  // the bar's fixed 56 pixels.
  title->setWordWrap(false);
  row->addWidget(title, 1);
  auto* menu = new kit::WlaIconButton(
      {.svg = icons::menu(),
       .tint = shell::themeColor(&config::ColorConfig::backgroundColor),
       .onTap = [this] { openMenu(); },
       // Named after the sheet it opens.
       .accessibleName = menuTexts().title,
       .ringColor = shell::themeColor(&config::ColorConfig::backgroundColor)});
  menu->setObjectName(QStringLiteral("MenuIcon"));
  row->addWidget(menu);
  return bar;
}

// The waiting picture and the text below it.
void IdpDashboardPage::addContent(QVBoxLayout* column) {
  auto* picture = new kit::WlaSvgImage({.svg = shell::BundleExtension::getAssestFromBundle(
                                                   QStringLiteral("assets/icons/waiting_trans.svg"))
                                                   .value_or(QString()),
                                        .height = 150});
  column->addWidget(picture, 0, Qt::AlignHCenter);
  column->addSpacing(20);
  // Unlike the bar's title, this text and the device line use plain points, so their fonts do not
  // change with the window's width.
  auto* content = text(l10n::S::current().dashboard_screen_content(), 20, 500, Qt::AlignCenter,
                       AppColors::primaryTextColor(), TextSize::points);
  content->setObjectName(QStringLiteral("DashboardContent"));
  content->setContentsMargins(24, 0, 24, 0);
  column->addWidget(content);
}

QWidget* IdpDashboardPage::buildDeviceLine() {
  auto* device = text(QStringLiteral("Currently logged into ") + loggedIn_.deviceName, 12, 400,
                      Qt::AlignCenter, AppColors::primaryTextColor(), TextSize::points);
  device->setObjectName(QStringLiteral("DeviceLine"));
  device->setContentsMargins(24, 0, 24, 20);
  device->setMaximumHeight(60);
  return device;
}

IdpDashboardPage::~IdpDashboardPage() {
  // confirmation_ is a QPointer: if the widget was deleted first it reads null, the cast gives
  // null and the step is skipped. Otherwise this undoes what showEvent() switched on.
  if (auto* confirmation = dynamic_cast<shell::TransactionConfirmation*>(confirmation_.data())) {
    confirmation->setOpenForTransaction(false);
  }
  // The sheet is shown through the navigator, not in this page's layout, so it has to be closed
  // here; its handlers do nothing once the page is gone.
  if (formSheet_) formSheet_->close();
}

void IdpDashboardPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt sends a show event each time the widget is shown again, and opened_ keeps the work to the
  // first. It waits for a show because HomePage builds this page without a parent, and the lookup
  // starts from this widget.
  if (opened_) return;
  opened_ = true;
  // Transaction confirmation is open while the dashboard exists.
  if (auto* confirmation = shell::TransactionConfirmation::of(this)) {
    confirmation_ = dynamic_cast<QWidget*>(confirmation);
    confirmation->setOpenForTransaction(true);
  }
}

void IdpDashboardPage::restart() {
  if (deps_.appInitBloc) deps_.appInitBloc->add(shell::RestartAppSdk{});
}

void IdpDashboardPage::pressLogout() {
  // The bar's icon and the menu both come here. begin() lets the first press through and later
  // ones end at this line, so a double tap sends one logout.
  if (!logoutSent_.begin()) return;
  (void)logoutThenRestart();
}

QCoro::Task<void> IdpDashboardPage::logoutThenRestart() {
  // What is needed after the wait is copied first: the page may be deleted while the coroutine is
  // suspended, and its members must not be read then.
  const platform::Liveness::Watch alive = liveness_.watch();
  auto logout = logout_;
  auto appInitBloc = deps_.appInitBloc;
  framework::Navigator* navigator = deps_.navigator;
  bridge::UserIdModel user;
  user.userId = loggedIn_.userId;
  user.tenantId = loggedIn_.tenantId;
  // Starts as a failure, so that having no logout object leads down the same path as a logout that
  // failed.
  domain::UseCaseResult<bool> result = domain::UseCaseResult<bool>::fail<EventFailure>();
  if (logout) {
    auto task = logout->call(IdpLogoutParams{user});
    result = co_await task;
  }
  if (!appInitBloc) co_return;
  // Both the call and its value must be good: a successful result that holds false goes on to the
  // dialog, just like a failed one.
  if (result && *result) {
    appInitBloc->add(shell::RestartAppSdk{});
    co_return;
  }
  // The engine kept the session's tokens: say so, then restart all the same.
  if (!alive.alive() || navigator == nullptr) {
    // With no page or navigator left to show the dialog, the restart goes out without it. The
    // local navigator is a raw pointer, so it is used further down only after this check.
    appInitBloc->add(shell::RestartAppSdk{});
    co_return;
  }
  // The 0 passed as the last argument is the index of the single button, which makes Escape press
  // it. Its action holds the bloc rather than the page, so it still works if the page goes while
  // the dialog is open.
  const auto& s = l10n::S::current();
  // The restart follows whichever way the dialog is left: its button or Escape.
  showIdpDialog(*navigator, s.activationMessages_labelError(),
                s.activationMessages_somethingWentWrongRestart(),
                {DialogAction{s.update_popup_button_ok(),
                              [appInitBloc] {
                                if (appInitBloc) appInitBloc->add(shell::RestartAppSdk{});
                              }}},
                false, 0);
}

void IdpDashboardPage::openMenu() {
  if (deps_.navigator == nullptr) return;
  // The menu is a route of its own and may still hold these handlers when the page is gone, so
  // they check the watch before they use the page.
  const platform::Liveness::Watch alive = liveness_.watch();
  shell::MenuBottomSheet::Options options;
  options.isLoggedIn = true;
  options.helpUrl = deps_.helpUrl;
  options.textConfig = menuTexts();
  options.onLogout = [this, alive] {
    if (!alive.alive()) return;
    // Closes the menu, the navigator's current route at this moment, before the logout starts, so
    // that the dialog of a failed logout does not open on top of it.
    if (auto* route = shell::BottomSheetRoute::of(deps_.navigator->currentWidget())) route->close();
    pressLogout();
  };
  options.onRemoveDevice = [this, alive] {
    if (alive.alive()) removeDevice();
  };
  options.onChangePin = [this, alive] {
    if (alive.alive()) changePin();
  };
  shell::showMenuBottomSheet(*deps_.navigator, std::move(options));
}

void IdpDashboardPage::changePin() { (void)openFormSheet(JsonFormScope::changePin); }
void IdpDashboardPage::removeDevice() { (void)openFormSheet(JsonFormScope::removeDevice); }

void IdpDashboardPage::closeFormSheet() {
  // The QPointer turns null once the sheet is deleted, so a call after that does nothing.
  if (formSheet_) formSheet_->close();
}

QCoro::Task<void> IdpDashboardPage::openFormSheet(JsonFormScope scope) {
  const platform::Liveness::Watch alive = liveness_.watch();
  if (!deps_.flowConfig || deps_.navigator == nullptr) co_return;
  auto configTask = deps_.flowConfig();
  const std::shared_ptr<HeadlessV2ConfigModel> config = co_await configTask;
  // The watch is asked before any member is read, since the page may have gone during the wait. A
  // null configuration opens no sheet.
  if (!alive.alive() || !config) co_return;
  HeadlessV2Screen::Params params;
  params.config = *config;
  params.scope = scope;
  params.tenantId = loggedIn_.tenantId;
  params.repo = deps_.repo;
  params.textConfig = formTextConfig();
  params.byteList = deps_.byteList;
  params.navigator = deps_.navigator;
  params.clock = deps_.clock;
  params.onUserPicked = [](const QString&) {};
  params.onRemoveUserTap = [] {};
  // This handler and the next restart the engine directly; they do not send the logout call and
  // leave logoutSent_ as it is.
  params.onLogout = [this, alive] {
    if (alive.alive()) restart();
  };
  params.onSubsequentLogin = [this, alive] {
    if (alive.alive()) restart();
  };
  params.onBack = [this, alive] {
    if (alive.alive()) closeFormSheet();
  };
  if (scope == JsonFormScope::changePin) {
    // The server confirms a changed PIN by handing out a code (or token) at the redirect address;
    // an end without one (an error posted or redirected there) changed nothing and says so.
    params.onSuccess = [this, alive](JsonFormScope, std::optional<QString> accessToken,
                                     std::optional<QString> authCode, FlowEnd end) {
      if (!alive.alive()) return;
      // A redirect that carries a code or a token counts. A redirect with neither does not, and
      // nor does a code that comes with another kind of end.
      const bool confirmed = end == FlowEnd::redirect && ((authCode && !authCode->isEmpty()) ||
                                                          (accessToken && !accessToken->isEmpty()));
      if (!confirmed) {
        flowFailed();
        return;
      }
      // The sheet goes before the dialog comes, so the dialog stands over the dashboard. Its
      // button has an empty action, which showIdpDialog() checks for, so a tap merely closes it.
      closeFormSheet();
      const auto& s = l10n::S::current();
      showIdpDialog(*deps_.navigator, QStringLiteral("Success!"),
                    QStringLiteral("You pin has been changed successfully."),
                    {DialogAction{s.update_popup_button_ok(), {}}});
    };
  } else {
    // Only a removal the server confirmed with its "deleted" form takes the account off this
    // device; any other end of the flow (an error redirect among them) removes nothing.
    params.onSuccess = [this, alive](JsonFormScope, std::optional<QString>, std::optional<QString>,
                                     FlowEnd end) {
      if (!alive.alive()) return;
      if (end == FlowEnd::accountDeleted) {
        (void)finishRemoval();
      } else {
        flowFailed();
      }
    };
  }
  auto* screen = new HeadlessV2Screen(std::move(params));
  // Kept so that the page can close the sheet when its flow ends, on Back, or in the destructor.
  formSheet_ = shell::BottomSheetRoute::show(*deps_.navigator, screen);
}

void IdpDashboardPage::flowFailed() {
  closeFormSheet();
  if (deps_.navigator == nullptr) return;
  const auto& s = l10n::S::current();
  // The flow's own words for a failure it cannot explain further (the English message table has
  // no text of its own for the shell's error title, so it is not used here).
  showIdpDialog(*deps_.navigator, QStringLiteral("Error"), QStringLiteral("Something went wrong!"),
                {DialogAction{s.update_popup_button_ok(), {}}});
}

QCoro::Task<void> IdpDashboardPage::finishRemoval() {
  closeFormSheet();
  // Members are read before the wait and only locals are used after it, so no watch is needed. The
  // removal's result is dropped: the restart follows even when it reports a failure.
  auto appInitBloc = deps_.appInitBloc;
  auto removeUser = deps_.removeUser ? deps_.removeUser() : nullptr;
  if (removeUser) {
    auto task = removeUser->call(IdpRemoveUserParams{loggedIn_.userId, loggedIn_.tenantId});
    (void)co_await task;
  }
  if (appInitBloc) appInitBloc->add(shell::RestartAppSdk{});
}

// ---- home

HomePage::HomePage(PageContext dependencies, QWidget* parent)
    : QWidget(parent), deps_(std::move(dependencies)) {
  setObjectName(QStringLiteral("HomePage"));
  fillPageBackground(this);
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  if (deps_.appInitBloc) {
    state_ = deps_.appInitBloc->state();
    loggedIn_ = std::holds_alternative<shell::LoggedIn>(state_);
    // onState() messages the timer only when the logged-in flag changes, so a page created while
    // the user is already logged in has to start it here.
    if (loggedIn_ && deps_.timeOutBloc != nullptr) deps_.timeOutBloc->add(shell::StartTimer{});
    states_ =
        deps_.appInitBloc->listen([this](const shell::AppInitState& state) { onState(state); });
  }
  // Draws at once with what is known. config_ is still empty, so states that need it show the
  // spinner until it is loaded.
  render();
  // The flow configuration arrives once; the page is drawn again with it.
  if (deps_.flowConfig) (void)loadFlowConfig(liveness_.watch());
}

QCoro::Task<void> HomePage::loadFlowConfig(platform::Liveness::Watch alive) {
  auto task = deps_.flowConfig();
  auto config = co_await task;
  if (!alive.alive()) co_return;
  config_ = std::move(config);
  render();
}

HomePage::~HomePage() {
  // Cancelled first, so that no state reaches onState() while the page is taken down. The stop
  // message then pairs with the StartTimer sent at login; a page that is not logged in sends none.
  states_.cancel();
  if (loggedIn_ && deps_.timeOutBloc != nullptr) deps_.timeOutBloc->add(shell::StopTimerIfActive{});
}

AppUpdateWrapper* HomePage::updateWrapper() const {
  // The wrapper is the current page itself or, after a first activation, sits inside the welcome
  // page. Until the welcome button is pressed loginScreen() is null, and the cast passes that null
  // on.
  if (current_ == nullptr) return nullptr;
  if (auto* wrapper = qobject_cast<AppUpdateWrapper*>(current_.data())) return wrapper;
  if (auto* welcome = qobject_cast<IdpWelcomePage*>(current_.data())) {
    return qobject_cast<AppUpdateWrapper*>(welcome->loginScreen());
  }
  return nullptr;
}

void HomePage::onState(const shell::AppInitState& state) {
  state_ = state;
  const bool loggedIn = std::holds_alternative<shell::LoggedIn>(state);
  // The old flag is compared before it is overwritten: false to true starts the timer, true to
  // false stops it, and a second LoggedIn in a row sends nothing.
  if (loggedIn != loggedIn_ && deps_.timeOutBloc != nullptr) {
    if (loggedIn) {
      deps_.timeOutBloc->add(shell::StartTimer{});
    } else {
      deps_.timeOutBloc->add(shell::StopTimerIfActive{});
    }
  }
  loggedIn_ = loggedIn;
  render();
}

void HomePage::show(QWidget* page) {
  QWidget* old = current_;
  stack_->addWidget(page);
  stack_->setCurrentWidget(page);
  current_ = page;
  if (old != nullptr) {
    // removeWidget() takes the old page out of the layout but does not delete it. deleteLater()
    // does so from the event loop, because one of that page's handlers may still be on the call
    // stack when the new state arrives.
    stack_->removeWidget(old);
    old->deleteLater();
  }
}

bool HomePage::leftItsRoute() const {
  if (deps_.navigator == nullptr) return false;
  // Climbs to the ancestor that is a direct child of the navigator, then looks that one up among
  // the routes. With navigator, route and home page nested in that order, the first step skips the
  // home page and the second tests the route.
  for (const QWidget* widget = this; widget != nullptr; widget = widget->parentWidget()) {
    if (widget->parentWidget() != deps_.navigator) continue;
    const QList<QWidget*> routes = deps_.navigator->routeWidgets();
    return std::ranges::none_of(routes, [widget](const QWidget* route) { return route == widget; });
  }
  // Not (yet) in the navigator: built, not shown.
  return false;
}

void HomePage::render() {
  if (leftItsRoute()) return;
  if (!shell::isAppSdkInitialized(state_)) {
    show(new CustomProgressBar);
    return;
  }
  if (std::holds_alternative<shell::LoggedIn>(state_)) {
    // A dashboard already up is kept, also when render() runs again because the configuration has
    // arrived. A new one would close the open form sheet and start with a fresh logout guard.
    if (qobject_cast<IdpDashboardPage*>(current_.data()) != nullptr) return;
    show(new IdpDashboardPage(deps_.logout ? deps_.logout() : nullptr, deps_));
    return;
  }
  const auto* activation = std::get_if<shell::ActivationRequired>(&state_);
  // A first activation passes through the welcome page. Adding a user skips this branch and goes
  // straight to the login screen, where buildAuthScreen() gives it a way back.
  if (activation != nullptr && !activation->isAddUser) {
    if (!config_) {
      show(new CustomProgressBar);
      return;
    }
    // The builder runs later, when the button is pressed, and state_ may have changed by then, so
    // it works on this copy. config_ was checked above and is not cleared afterwards, which
    // buildAuthScreen() relies on.
    const shell::AppInitState state = state_;
    const platform::Liveness::Watch alive = liveness_.watch();
    show(new IdpWelcomePage([this, alive, state]() -> QWidget* {
      if (!alive.alive()) return new QWidget;
      return buildLoginScreen(state);
    }));
    return;
  }
  if (!config_) {
    show(new CustomProgressBar);
    return;
  }
  // The login screen is built anew for the new state (another user, say), but inside the same
  // update check: the check runs once for the wrapper's life and an acknowledged dialog stays
  // acknowledged.
  if (auto* wrapper = qobject_cast<AppUpdateWrapper*>(current_.data())) {
    // A wrapper inside the welcome page does not match this cast; in that case the whole welcome
    // page is replaced below.
    wrapper->setChild(buildAuthScreen(state_));
    return;
  }
  show(buildLoginScreen(state_));
}

QWidget* HomePage::buildLoginScreen(const shell::AppInitState& state) {
  const l10n::S& s = l10n::S::current();
  AppUpdateWrapper::Params wrapper;
  wrapper.updateMsgModel = UpdateMsgModel{s.update_available_title(), s.update_necessary_title(),
                                          s.update_necessary_content()};
  wrapper.buildNumber = deps_.buildNumber;
  wrapper.child = buildAuthScreen(state);
  // A service from the page context takes precedence; the default base URL serves when the context
  // has no factory.
  wrapper.service = deps_.appUpdateService
                        ? deps_.appUpdateService()
                        : std::make_shared<AppUpdateService>(AppUpdateService::defaultBaseUrl());
  wrapper.navigator = deps_.navigator;
  wrapper.exitProcess = deps_.exitProcess;
  return new AppUpdateWrapper(std::move(wrapper));
}

QWidget* HomePage::buildAuthScreen(const shell::AppInitState& state) {
  // A state holds one alternative, so at most one of these pointers is set. They point into the
  // caller's state, so the handlers below capture copies of what they need and not the pointers.
  const auto* login = std::get_if<shell::LoginRequired>(&state);
  const auto* activation = std::get_if<shell::ActivationRequired>(&state);
  shell::UserDetailsPtr selected;
  QStringList users;
  // With an empty user list nobody is selected: the screen gets no user id or email and falls back
  // to the configured tenant, though its scope is still subsequentLogin.
  if (login != nullptr && !login->users.isEmpty()) {
    selected = login->selectedUser;
    // Users are listed by email, and an email is also what onUserPicked passes on in
    // SwitchUserForLogin.
    for (const auto& user : login->users) users.append(user->email);
  }
  // The event handlers capture this copy and not the page, so they need no liveness watch.
  auto appInitBloc = deps_.appInitBloc;
  AuthScreen::Params params;
  // config_ must be set before this method is called; render() shows the spinner instead while it
  // is null.
  params.config = *config_;
  params.login = deps_.login ? deps_.login() : nullptr;
  params.scope = login != nullptr ? JsonFormScope::subsequentLogin : JsonFormScope::login;
  // The selected user's own tenant wins; the configured one is used when nobody is selected or
  // that user has no tenant.
  params.tenantId =
      selected && !selected->tenantId.isEmpty() ? selected->tenantId : deps_.configuredTenantId;
  params.repo = deps_.repo;
  params.textConfig = formTextConfig();
  params.byteList = deps_.byteList;
  shell::MenuBottomSheet::Options menu;
  menu.isLoggedIn = false;
  menu.helpUrl = deps_.helpUrl;
  menu.textConfig = menuTexts();
  params.menuSheet = menu;
  params.users = users;
  if (login != nullptr && deps_.removeUser) params.removeUser = deps_.removeUser();
  params.userId = selected ? selected->userId : QString();
  params.userEmail = selected ? selected->email : QString();
  const bool activationState = activation != nullptr;
  params.onLoggedIn = [appInitBloc, activationState](User user) {
    if (!appInitBloc) return;
    const shell::LoggedInUser loggedIn{user.sub, user.givenName, user.familyName, user.email};
    // The choice was fixed when the screen was built: a login from an activation state, adding a
    // user included, reports a new user, and one from a login state reports a known user.
    if (activationState) {
      appInitBloc->add(shell::NewUserLoggedIn{loggedIn});
    } else {
      appInitBloc->add(shell::UserLoggedIn{loggedIn});
    }
  };
  params.onUserPicked = [appInitBloc](const QString& email) {
    if (appInitBloc) appInitBloc->add(shell::SwitchUserForLogin{email});
  };
  if (login != nullptr) {
    params.onAddUser = [appInitBloc] {
      if (appInitBloc) appInitBloc->add(shell::ActivateNewUser{});
    };
    // The list and the page context are copied into the handler, because the state that `login`
    // points into may be replaced before the sheet is opened.
    const QList<shell::UserDetailsPtr> enrolled = login->users;
    const PageContext deps = deps_;
    params.showEditUsersSheet = [enrolled, deps] {
      EditUsersListBottomSheet::show(enrolled, deps);
    };
  }
  if (activation != nullptr && activation->isAddUser) {
    params.onBack = [appInitBloc] {
      if (appInitBloc) appInitBloc->add(shell::RestartAppSdk{});
    };
  }
  params.onUserRemoved = [appInitBloc] {
    if (appInitBloc) appInitBloc->add(shell::RestartAppSdk{});
  };
  // Must come after onUserRemoved is set, or it would copy an empty function. Both handlers
  // restart the engine.
  params.onSubsequentLogin = params.onUserRemoved;
  params.navigator = deps_.navigator;
  params.clock = deps_.clock;
  return new AuthScreen(std::move(params));
}

}  // namespace rododez::idp
