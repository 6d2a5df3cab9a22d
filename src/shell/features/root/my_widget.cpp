#include "shell/features/root/my_widget.h"

#include <QResizeEvent>
#include <QTimer>

namespace rododez::shell {
namespace {

constexpr int kSplashDelayMs = 1000;

}  // namespace

MyWidget::MyWidget(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), navigator_(new Navigator(this)) {
  // Until the splash screen of its own exists, the placeholder starts the engine one second
  // after it is shown, as the splash screen does.
  std::weak_ptr<AppInitBloc> bloc = options_.appInitBloc;
  options_.router->setPageBuilder(QStringLiteral("SplashRoute"), [bloc](const PageRouteInfo& route) {
    QWidget* page = placeholderPage(route.routeName);
    QTimer::singleShot(kSplashDelayMs, page, [bloc] {
      if (auto live = bloc.lock()) live->add(InitAppSdk{});
    });
    return page;
  });
  options_.router->attach(navigator_);
  appInitStates_ = options_.appInitBloc->listen(
      [this](const AppInitState& state) { handleAppInitState(state); });
  options_.router->replaceAll({AppRouter::initialRoute()});
}

MyWidget::~MyWidget() {
  appInitStates_.cancel();
  options_.appInitBloc->close();
}

void MyWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  navigator_->setGeometry(rect());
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
