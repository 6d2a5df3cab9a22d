#include "shell/features/root/my_widget.h"

#include "shell/core/services/focus_wrapper.h"
#include "shell/features/loading_indicator/services/loading_indicator_service.h"
#include "shell/features/popup/services/popup_service.h"
#include "shell/features/splash/ui/splash_page.h"
#include "shell/features/welcome/ui/welcome_page.h"

#include <QResizeEvent>

namespace rododez::shell {

MyWidget::MyWidget(Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      loadingIndicatorBloc_(std::make_unique<LoadingIndicatorBloc>()),
      popupBloc_(std::make_unique<PopupBloc>()),
      navigator_(new Navigator),
      focusWrapper_(new FocusWrapper(
          {.child = navigator_,
           .router = options_.router.get(),
           .isLoadingIndicatorShown =
               [this] { return isLoadingIndicatorShown(loadingIndicatorBloc_->state()); }},
          this)) {
  std::weak_ptr<AppInitBloc> bloc = options_.appInitBloc;
  const platform::Clock* clock = options_.clock;
  options_.router->setPageBuilder(QStringLiteral("SplashRoute"), [bloc, clock](const PageRouteInfo&) {
    return new SplashPage({.addAppInitEvent =
                               [bloc](AppInitEvent event) {
                                 if (auto live = bloc.lock()) live->add(std::move(event));
                               },
                           .clock = clock});
  });
  AppRouter* router = options_.router.get();
  options_.router->setPageBuilder(QStringLiteral("WelcomeRoute"), [router](const PageRouteInfo&) {
    return new WelcomePage({.router = router});
  });
  options_.router->attach(navigator_);
  appInitStates_ = options_.appInitBloc->listen(
      [this](const AppInitState& state) { handleAppInitState(state); });
  loadingIndicatorStates_ = loadingIndicatorBloc_->listen(
      [this](const LoadingIndicatorState& state) { handleLoadingIndicatorState(state); });
  popupStates_ = popupBloc_->listen([this](const PopupState& state) { handlePopupState(state); });
  options_.router->replaceAll({AppRouter::initialRoute()});
}

MyWidget::~MyWidget() {
  appInitStates_.cancel();
  loadingIndicatorStates_.cancel();
  popupStates_.cancel();
  options_.appInitBloc->close();
  loadingIndicatorBloc_->close();
  popupBloc_->close();
}

void MyWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  focusWrapper_->setGeometry(rect());
}

void MyWidget::handleLoadingIndicatorState(const LoadingIndicatorState& state) {
  if (const auto* show = std::get_if<ShowLoadingIndicator>(&state)) {
    LoadingIndicatorService::showProgressIndicator(*navigator_, show->title, show->text);
  } else if (const auto* progress = std::get_if<ShowLoadingProgressIndicator>(&state)) {
    LoadingIndicatorService::showLoadingProgressIndicator(*navigator_, progress->title,
                                                          progress->text, progress->progress);
  } else if (std::holds_alternative<HideLoadingIndicator>(state)) {
    LoadingIndicatorService::hideLoadingIndicator(*navigator_);
  }
}

void MyWidget::handlePopupState(const PopupState& state) {
  if (const auto* single = std::get_if<ShowSingleButtonPopup>(&state)) {
    PopupService::showSingleButtonPopup(*navigator_, single->title, single->message,
                                        single->onPressed);
  } else if (const auto* twoButtons = std::get_if<ShowDoubleButtonPopup>(&state)) {
    PopupService::showDoubleButtonPopup(*navigator_, twoButtons->title, twoButtons->message,
                                        twoButtons->onPressed, twoButtons->actionLabel,
                                        twoButtons->cancelLabel);
  } else if (const auto* threeButtons = std::get_if<ShowTripleButtonPopup>(&state)) {
    PopupService::showTripleButtonPopup(
        *navigator_, threeButtons->title, threeButtons->message, threeButtons->onPrimaryPressed,
        threeButtons->primaryLabel, threeButtons->onSecondaryPressed, threeButtons->secondaryLabel,
        threeButtons->onExtraPressed, threeButtons->extraLabel);
  }
}

bool MyWidget::isUserLoggedIn() const {
  return navigator_->contains([](const QString& name) {
    return name == QLatin1String("LoginRoute") || name == QLatin1String("SetNewPinRoute");
  });
}

bool MyWidget::isDashboardOpen() const {
  return navigator_->contains([](const QString& name) { return name == QLatin1String("DashboardRoute"); });
}

void MyWidget::navigateToDashboard() {
  navigator_->popUntil([](const QString& name) {
    return name == QLatin1String("DashboardRoute") || name == QLatin1String("HomeRoute");
  });
}

void MyWidget::handleAppInitState(const AppInitState& state) {
  AppRouter& router = *options_.router;
  if (options_.backend == QLatin1String("zephon")) {
    if (std::holds_alternative<ActivationRequired>(state) || std::holds_alternative<LoginRequired>(state)) {
      router.replaceAll({HomeRoute()});
    }
    return;
  }
  if (const auto* login = std::get_if<LoginRequired>(&state)) {
    if (options_.pinLoginRegistered && options_.pinLoginRegistered()) {
      router.replaceAll({LoginRoute(LoginRouteArgs{login->users})});
    }
  } else if (std::holds_alternative<ActivationRequired>(state)) {
    if (isUserLoggedIn()) {
      router.replaceAll({ActivationRoute()});
    } else {
      router.replaceAll({WelcomeRoute()});
    }
  }
}

}  // namespace rododez::shell
