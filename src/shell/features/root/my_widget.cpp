/*
 * Assembles the window's root view and turns the states of its state machines into routes and
 * dialogs on one navigator. The constructor loads the language, builds the wrappers around the
 * navigator, registers pages, starts listening and then shows the first route. From there events
 * go into the loading, popup and app-init state machines, and their states come back to the handle
 * methods, which act on the navigator or the router. The engine side can come later through
 * attachEngine(); until then splash events wait in a queue. Teardown runs in a fixed order, pages
 * first, as they still use those state machines.
 */
#include "shell/features/root/my_widget.h"

#include "config/color_config.h"
#include "config/feature_config.h"
#include "kit/scale/size_scale_wrapper.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/generated/l10n.h"
#include "l10n/message_snapshot.h"
#include "platform/overloaded.h"
#include "shell/core/diagnostics/startup_marks.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/core/services/focus_wrapper.h"
#include "shell/core/services/text_retranslation.h"
#include "shell/core/widgets/desktop/app_size_wrapper.h"
#include "shell/core/widgets/desktop/tray_wrapper.h"
#include "shell/features/loading_indicator/services/loading_indicator_service.h"
#include "shell/features/network_connectivity/network_connectivity_handler.h"
#include "shell/features/popup/services/popup_service.h"
#include "shell/features/splash/ui/splash_page.h"
#include "shell/features/time_out/time_out_listener.h"
#include "shell/features/welcome/ui/welcome_page.h"

#include <algorithm>

#include <QCoreApplication>
#include <QPointer>
#include <QResizeEvent>

namespace rododez::shell {

// The router must be set, as it is used without a check. A time-out clock, if given, is held by
// reference and has to outlive the view. Listening starts before the first replaceAll(), so the
// stack change of the first route is already heard.
MyWidget::MyWidget(Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      loadingIndicatorBloc_(std::make_unique<LoadingIndicatorBloc>()),
      popupBloc_(std::make_unique<PopupBloc>()),
      timeOutBloc_(std::make_unique<TimeOutBloc>(
          options_.timeOutClock != nullptr ? *options_.timeOutClock : platform::Clock::system())),
      navigator_(new framework::Navigator),
      networkHandler_(nullptr),
      focusWrapper_(nullptr),
      sizeScaleWrapper_(nullptr) {
  // The language is resolved and the texts loaded before the title and the first page exist.
  loadLanguage();
  buildWrappers();
  timeOutListener_ = new TimeOutListener(*this, *timeOutBloc_, [this] { onTimeout(); });
  tray_ = new TrayWrapper({QStringLiteral("assets/app_icon/app_icon.ico")},
                          config::FeatureConfig::instance().appDisplayName, this);
  registerPages();
  options_.router->attach(navigator_);
  listenToStates();
  options_.router->replaceAll({AppRouter::initialRoute()});
}

void MyWidget::buildWrappers() {
  // The wrappers around the navigator, from the inside out: the network watch, transaction
  // confirmation (when the application composes it), the keyboard handling, the scale factor.
  NetworkConnectivityHandler::Options network;
  // Null when the engine is made after the window; attachEngine() then hands the API over.
  network.api = options_.api;
  network.noNetworkMessage = l10n::S::current().no_internet_message();
  network.primaryColor = themeColor(&config::ColorConfig::primaryColor);
  // These callbacks look at the navigator when they are called, so their answers follow the
  // current stack, not the one at construction.
  network.isUserLoggedIn = [this] { return isUserLoggedIn(); };
  network.isDashboardOpen = [this] { return isDashboardOpen(); };
  network.onDisconnected = [this] { onDisconnected(); };
  networkHandler_ = new NetworkConnectivityHandler(std::move(network), navigator_);
  QWidget* pages = networkHandler_;
  // The layer receives the network watch and returns the widget that holds it; that widget then
  // takes its place inside the keyboard handling.
  if (options_.transactionLayer) pages = options_.transactionLayer(networkHandler_, *this);
  focusWrapper_ = new FocusWrapper(
      {.child = pages, .router = options_.router.get(), .isLoadingIndicatorShown = [this] {
         return isLoadingIndicatorShown(loadingIndicatorBloc_->state());
       }});
  // Parented to this view without a layout, so resizeEvent() has to keep its size in step.
  sizeScaleWrapper_ = new kit::SizeScaleWrapper(focusWrapper_, this);
}

void MyWidget::registerPages() {
  // The router outlives this view, and the splash page sends its event after a delay.
  const platform::Liveness::Watch alive = liveness_.watch();
  const platform::Clock* clock = options_.clock;
  options_.router->setPage<SplashRoute>([this, alive, clock](const SplashRouteArgs& args) {
    auto* page = new SplashPage({.addAppInitEvent =
                                     [this, alive](AppInitEvent event) {
                                       // Once the view is gone the event is dropped; `this` is not
                                       // touched then.
                                       if (alive) addAppInitEvent(std::move(event));
                                     },
                                 .clock = clock,
                                 .failedRestart = args.failedRestart});
    markFirstPaint(page, "splash-painted");
    return page;
  });
  // Captured as a raw pointer: the closure is kept by the router itself, and a shared pointer in
  // it would keep the router alive for good.
  AppRouter* router = options_.router.get();
  options_.router->setPage<WelcomeRoute>([router, locales = options_.localeServices] {
    return new WelcomePage({.router = router, .localeServices = locales});
  });
}

void MyWidget::listenToStates() {
  // Without the engine side there is nothing to listen to yet, and attachEngine() subscribes
  // instead.
  if (options_.appInitBloc) listenToAppInitStates();
  loadingIndicatorStates_ = loadingIndicatorBloc_->listen(
      [this](const LoadingIndicatorState& state) { handleLoadingIndicatorState(state); });
  popupStates_ = popupBloc_->listen([this](const PopupState& state) { handlePopupState(state); });
  connect(navigator_, &framework::Navigator::stackChanged, this,
          [this] { syncLoadingIndicatorWithStack(); });
  if (startupMarksWanted()) {
    connect(navigator_, &framework::Navigator::stackChanged, this, [this] {
      // Marks only the first screen that is not the splash: with SplashRoute on top it returns,
      // with WelcomeRoute it marks, and later changes stop at the flag.
      if (firstScreenMarked_ || navigator_->currentName() == QLatin1String("SplashRoute")) return;
      firstScreenMarked_ = true;
      markFirstPaint(navigator_->currentWidget(), "first-screen-painted");
    });
  }
}

MyWidget::~MyWidget() {
  // The pages go first, while the application-wide state machines they talk to still exist.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  // The provided state machines talk to the root's own, so they go next.
  providers_.clear();
  // Cancelled before the state machines close, so no late state reaches a handler that would use
  // the deleted navigator.
  appInitStates_.cancel();
  loadingIndicatorStates_.cancel();
  popupStates_.cancel();
  if (options_.appInitBloc) options_.appInitBloc->close();
  timeOutBloc_->close();
  loadingIndicatorBloc_->close();
  popupBloc_->close();
}

void MyWidget::listenToAppInitStates() {
  appInitStates_ = options_.appInitBloc->listen(
      [this](const AppInitState& state) { handleAppInitState(state); });
}

// Events are kept in the order they came, and attachEngine() replays them in that order.
void MyWidget::addAppInitEvent(AppInitEvent event) {
  if (options_.appInitBloc) {
    options_.appInitBloc->add(std::move(event));
  } else {
    pendingAppInitEvents_.push_back(std::move(event));
  }
}

void MyWidget::attachEngine(EngineSide side) {
  // A second call, or a side without a state machine, is ignored as a whole: its API, repository
  // and layer are not taken over either.
  if (options_.appInitBloc || !side.appInitBloc) return;
  // The options are filled in before the transaction layer is built, because the layer is given
  // this view and may ask it for the state machine.
  options_.appInitBloc = std::move(side.appInitBloc);
  options_.api = side.api;
  options_.repo = std::move(side.repo);
  networkHandler_->bloc().attachApi(options_.api);
  if (side.transactionLayer) {
    // The layer takes the network watch (and the pages in it) over; it then stands in its place.
    QWidget* pages = side.transactionLayer(networkHandler_, *this);
    focusWrapper_->setChild(pages);
    // Qt hides a widget when its parent changes, so the network watch and the pages in it have to
    // be shown again.
    networkHandler_->show();
  }
  // Subscribed before the replay, so the states that the queued events cause are not missed.
  listenToAppInitStates();
  std::vector<AppInitEvent> pending;
  // Events sent from now on go straight to the state machine, so the queue is emptied for good
  // here.
  pending.swap(pendingAppInitEvents_);
  for (AppInitEvent& event : pending) options_.appInitBloc->add(std::move(event));
}

MyWidget* MyWidget::of(const QWidget* widget) {
  // The search starts at the widget itself, so a root view finds itself; null gives null.
  for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
    if (const auto* root = qobject_cast<const MyWidget*>(at)) return const_cast<MyWidget*>(root);
  }
  return nullptr;
}

void MyWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  sizeScaleWrapper_->setGeometry(rect());
}

QString MyWidget::windowTitle() {
  return l10n::S::current().titlebar_displayName() + QLatin1Char(' ');
}

QString MyWidget::noNetworkErrorTitle(const QString& routeName) {
  const l10n::S& s = l10n::S::current();
  // Only SetNewPinRoute gets the activation title; any other name, an empty one included, gets the
  // general error label.
  return routeName == QLatin1String("SetNewPinRoute") ? s.activationMessages_titleActivationFailed()
                                                      : s.activationMessages_labelError();
}

// Runs in the constructor and again at each QEvent::LocaleChange. The first load only fills the
// texts, as there is nothing on the screen yet; a later one that picks another locale also
// rewrites what is shown.
void MyWidget::loadLanguage() {
  if (!options_.localeServices) return;
  QList<l10n::AppLocale> supported;
  for (const QString& language :
       config::FeatureConfig::instance().localization.supportedLanguages) {
    supported.append(l10n::AppLocale(language));
  }
  const std::optional<l10n::AppLocale> preferred =
      options_.preferredLocale ? options_.preferredLocale() : l10n::devicePreferredLocale();
  const l10n::AppLocale locale = options_.localeServices->resolutionCallback(preferred, supported);
  if (loadedLocale_ == locale) return;
  const bool firstLoad = !loadedLocale_.has_value();
  // The texts on the screen, as read in the language loaded so far.
  const std::optional<l10n::MessageSnapshot> before =
      firstLoad ? std::nullopt : std::optional(l10n::MessageSnapshot::take());
  // The snapshot has to be taken before this call, which replaces the current texts;
  // retranslateTexts() needs the old ones to recognise what is on the screen.
  l10n::AppLocalizationDelegate().load(locale, options_.localeServices->fallbackLanguages());
  loadedLocale_ = locale;
  if (!before) return;
  // What is on the screen follows: the texts of every page, dialog and panel in place (what was
  // typed and the flows under way stay), then everything that reads its texts itself.
  retranslateTexts(*this, *before);
  QEvent change(QEvent::LanguageChange);
  // sendEvent() delivers before it returns, so an event on the stack is enough, and changeEvent()
  // has run by then.
  QCoreApplication::sendEvent(this, &change);
}

void MyWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // loadLanguage() may send LanguageChange back into this method. That type does not load again,
  // so the nesting ends there.
  if (event->type() == QEvent::LocaleChange) loadLanguage();
  // A change event can arrive before buildWrappers() has made the handler.
  if (event->type() == QEvent::LanguageChange && networkHandler_ != nullptr) {
    networkHandler_->setNoNetworkMessage(l10n::S::current().no_internet_message());
  }
}

void MyWidget::onTimeout() {
  if (!options_.appInitBloc) return;
  const l10n::S& s = l10n::S::current();
  // The indicator is asked for before the restart. Should the restart fail, showRestartFailure()
  // takes it down again.
  loadingIndicatorBloc_->add(ShowLoadingIndicatorEvent{s.settingsScreen_settingsLogout(),
                                                       s.loadingStatus_labelInProgress()});
  options_.appInitBloc->add(RestartAppSdk{});
}

void MyWidget::onDisconnected() {
  loadingIndicatorBloc_->add(HideLoadingIndicatorEvent{});
  // The popup's callback can outlive the engine side, so it holds weak pointers: it keeps neither
  // object alive and skips one that is gone or was never set. The running event is cancelled
  // before the restart is requested.
  std::weak_ptr<AppInitBloc> bloc = options_.appInitBloc;
  std::weak_ptr<bridge::SdkHandlerRepo> repo = options_.repo;
  popupBloc_->add(ShowSingleButtonPopupEvent{noNetworkErrorTitle(navigator_->currentName()),
                                             l10n::S::current().no_internet_message(),
                                             [bloc, repo] {
                                               if (auto live = repo.lock())
                                                 (void)live->cancelEvent();
                                               if (auto live = bloc.lock())
                                                 live->add(RestartAppSdk{});
                                             }});
}

void MyWidget::syncLoadingIndicatorWithStack() {
  // The flag is false while handleLoadingIndicatorState() is at work, so the stack changes it
  // causes itself are not taken for a lost dialog.
  if (!loadingDialogOpen_) return;
  const QList<QWidget*> routes = navigator_->routeWidgets();
  if (std::ranges::any_of(routes, &LoadingIndicatorService::isLoadingDialog)) return;
  // Otherwise Escape would stay blocked and the same loading request would be dropped as a
  // repeat of a dialog nobody sees.
  loadingDialogOpen_ = false;
  // The flag is already cleared here, so another stack change meanwhile sends no second hide
  // event.
  loadingIndicatorBloc_->add(HideLoadingIndicatorEvent{});
}

void MyWidget::handleLoadingIndicatorState(const LoadingIndicatorState& state) {
  // Set once the dialog is on the stack and marked as a loading dialog: the push itself
  // announces a changed stack before the mark is made.
  loadingDialogOpen_ = false;
  std::visit(platform::Overloaded{
                 [](const LoadingIndicatorInitial&) {},
                 [this](const ShowLoadingIndicator& show) {
                   LoadingIndicatorService::showProgressIndicator(*navigator_, show.title,
                                                                  show.text);
                 },
                 [this](const ShowLoadingProgressIndicator& progress) {
                   LoadingIndicatorService::showLoadingProgressIndicator(
                       *navigator_, progress.title, progress.text, progress.progress);
                 },
                 [this](const HideLoadingIndicator&) {
                   LoadingIndicatorService::hideLoadingIndicator(*navigator_);
                 },
             },
             state);
  // For a new dialog the sequence is: flag false, push, stackChanged ignored, dialog marked, flag
  // true. Setting it earlier would let syncLoadingIndicatorWithStack() miss the mark and hide the
  // dialog at once.
  loadingDialogOpen_ = isLoadingIndicatorShown(state);
}

void MyWidget::handlePopupState(const PopupState& state) {
  // The visitor must cover every alternative: a new popup state without a lambda here does not
  // compile. The initial state does nothing, so it takes no open popup down.
  std::visit(platform::Overloaded{
                 [](const PopupInitial&) {},
                 [this](const ShowSingleButtonPopup& single) {
                   PopupService::showSingleButtonPopup(*navigator_, single.title, single.message,
                                                       single.onPressed);
                 },
                 [this](const ShowDoubleButtonPopup& twoButtons) {
                   PopupService::showDoubleButtonPopup(
                       *navigator_, twoButtons.title, twoButtons.message, twoButtons.onPressed,
                       twoButtons.actionLabel, twoButtons.cancelLabel);
                 },
                 [this](const ShowTripleButtonPopup& threeButtons) {
                   // Here each callback is followed by its label, whereas the TripleButtonPopup
                   // constructor takes the three callbacks first and the labels after them.
                   PopupService::showTripleButtonPopup(
                       *navigator_, threeButtons.title, threeButtons.message,
                       threeButtons.onPrimaryPressed, threeButtons.primaryLabel,
                       threeButtons.onSecondaryPressed, threeButtons.secondaryLabel,
                       threeButtons.onExtraPressed, threeButtons.extraLabel);
                 },
             },
             state);
}

bool MyWidget::isUserLoggedIn() const {
  // Judged by the routes alone: either page anywhere on the stack counts, even when covered by
  // others, and no session is consulted.
  return navigator_->contains([](const QString& name) {
    return name == QLatin1String("LoginRoute") || name == QLatin1String("SetNewPinRoute");
  });
}

bool MyWidget::isDashboardOpen() const {
  return navigator_->contains(
      [](const QString& name) { return name == QLatin1String("DashboardRoute"); });
}

void MyWidget::navigateToDashboard() {
  // This only pops; neither page is created when it is not on the stack.
  navigator_->popUntil([](const QString& name) {
    return name == QLatin1String("DashboardRoute") || name == QLatin1String("HomeRoute");
  });
}

void MyWidget::showRestartFailure(const QString& failure) {
  // Whatever was left up (after the idle time-out a loading dialog that refuses Escape) gives
  // way; without a page to go back to, the user would have only the window's close button.
  loadingIndicatorBloc_->add(HideLoadingIndicatorEvent{});
  // The failure travels in the route's arguments, and the builder in registerPages() hands it to
  // the new splash page as failedRestart.
  options_.router->replaceAll({SplashRoute(SplashRouteArgs{failure})});
}

// Works in two steps: first the failure text, then the route. A failed start matches none of the
// routes below, so the splash page stays up with its reason.
void MyWidget::handleAppInitState(const AppInitState& state) {
  AppRouter& router = *options_.router;
  // A start that failed is shown on the splash page (when it is on top) with its reason; any
  // other state takes the reason away again.
  const auto* failed = std::get_if<AppSdkNotInitialized>(&state);
  // The cast gives null for another page and also for an empty stack, so both take the restart
  // branch when there is a failure text.
  if (auto* splash = dynamic_cast<SplashPage*>(navigator_->currentWidget())) {
    splash->showStartFailure(failed != nullptr ? failed->failure : QString());
  } else if (failed != nullptr && !failed->failure.isEmpty()) {
    // Only the splash page starts the engine: a failure anywhere else is a restart's.
    showRestartFailure(failed->failure);
    return;
  }
  // This backend goes to the home page for login and activation alike, and the return keeps it
  // away from the routes below.
  if (options_.backend == QLatin1String("zephon")) {
    if (std::holds_alternative<ActivationRequired>(state) ||
        std::holds_alternative<LoginRequired>(state)) {
      router.replaceAll({HomeRoute()});
    }
    return;
  }
  if (const auto* login = std::get_if<LoginRequired>(&state)) {
    // Without the callback, or when it answers false, the current page simply stays.
    if (options_.pinLoginRegistered && options_.pinLoginRegistered()) {
      router.replaceAll({LoginRoute(LoginRouteArgs{login->users})});
    }
  } else if (std::holds_alternative<ActivationRequired>(state)) {
    // With LoginRoute on the stack the activation route replaces everything; from a stack that
    // holds only the splash page it is the welcome page instead.
    if (isUserLoggedIn()) {
      router.replaceAll({framework::routeNamed(kActivationRouteName)});
    } else {
      router.replaceAll({WelcomeRoute()});
    }
  }
}

}  // namespace rododez::shell
