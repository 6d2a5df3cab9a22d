#pragma once

#include "bridge/domain/corvex_api.h"
#include "bridge/domain/corvex_repo.h"
#include "framework/route/navigator.h"
#include "l10n/locale_services.h"
#include "platform/clock.h"
#include "platform/liveness.h"
#include "shell/features/home/state_management/app_init_bloc.h"
#include "shell/features/loading_indicator/state_management/loading_indicator_bloc.h"
#include "shell/features/popup/state_management/popup_bloc.h"
#include "shell/features/root/root_providers.h"
#include "shell/features/time_out/time_out_bloc.h"
#include "shell/route/app_router.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace rododez::kit {
class SizeScaleWrapper;
}  // namespace rododez::kit

namespace rododez::shell {

class FocusWrapper;
class NetworkConnectivityHandler;
class TimeOutListener;
class TrayWrapper;

// The root view: owns the application-wide state machines and the navigator of the window, and
// routes the first screen from the app-init states. The popup and loading states are shown as
// dialog routes over the navigator; the keyboard's application-wide keys are handled around it.
class MyWidget : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    std::shared_ptr<AppRouter> router;
    std::shared_ptr<AppInitBloc> appInitBloc;
    QString backend;  // "vokas" or "zephon"
    std::function<bool()> pinLoginRegistered;
    // The splash page's timer and the pages' tap locks; absent: the system clock.
    const platform::Clock* clock = nullptr;
    // The engine API (idle time-out and network watch listen to it) and the repository (the
    // no-network popup cancels through it); both may be absent in tests of the routing alone.
    bridge::MasterEventListener* api = nullptr;
    std::shared_ptr<bridge::SdkHandlerRepo> repo;
    std::shared_ptr<l10n::LocaleServices> localeServices;
    // The clock of the idle time-out; absent: the system clock.
    const platform::Clock* timeOutClock = nullptr;
    // Transaction confirmation, composed by the application: given the routed pages (the network
    // watch around the navigator) and this view, returns the view that holds them. Absent: the
    // pages go without it.
    std::function<QWidget*(QWidget* pages, MyWidget& root)> transactionLayer;
    // The platform's first preferred locale; absent: the system's (`l10n::devicePreferredLocale`).
    std::function<std::optional<l10n::AppLocale>()> preferredLocale{};
  };

  // What the engine side of start-up hands the root view when it is made after the window (see
  // `attachEngine`).
  struct EngineSide {
    std::shared_ptr<AppInitBloc> appInitBloc;
    bridge::MasterEventListener* api = nullptr;
    std::shared_ptr<bridge::SdkHandlerRepo> repo;
    std::function<QWidget*(QWidget* pages, MyWidget& root)> transactionLayer;
  };

  // With `options.appInitBloc` absent the view shows its splash page at once and waits for the
  // engine side: start-up paints the splash screen first and creates the engine afterwards.
  explicit MyWidget(Options options, QWidget* parent = nullptr);
  ~MyWidget() override;

  // Completes a view made without the engine side: the app-init state machine (the events the
  // splash page sent in the meantime reach it now, in order), the engine API the idle time-out
  // and the network watch follow, the repository and transaction confirmation. Once only.
  void attachEngine(EngineSide side);
  [[nodiscard]] bool hasEngine() const { return options_.appInitBloc != nullptr; }

  [[nodiscard]] framework::Navigator& navigator() { return *navigator_; }
  [[nodiscard]] AppInitBloc& appInitBloc() { return *options_.appInitBloc; }
  // The clock the pages built into this view run on; null: the system clock.
  [[nodiscard]] const platform::Clock* clock() const { return options_.clock; }
  [[nodiscard]] LoadingIndicatorBloc& loadingIndicatorBloc() { return *loadingIndicatorBloc_; }
  [[nodiscard]] PopupBloc& popupBloc() { return *popupBloc_; }
  [[nodiscard]] FocusWrapper& focusWrapper() { return *focusWrapper_; }
  [[nodiscard]] TimeOutBloc& timeOutBloc() { return *timeOutBloc_; }
  [[nodiscard]] NetworkConnectivityHandler& networkHandler() { return *networkHandler_; }
  [[nodiscard]] TrayWrapper& trayWrapper() { return *tray_; }
  // The state machines of the modules above the shell that the root provides to every page
  // (the update state machine), each created at its first lookup.
  [[nodiscard]] RootProviders& providers() { return providers_; }
  // The root view that `widget` is shown in, or null.
  [[nodiscard]] static MyWidget* of(const QWidget* widget);

  // The window title: the display name followed by one blank.
  [[nodiscard]] static QString windowTitle();
  // The no-network popup's title for the route on top.
  [[nodiscard]] static QString noNetworkErrorTitle(const QString& routeName);

  // Route-stack tests offered to the rest of the application.
  [[nodiscard]] bool isUserLoggedIn() const;
  [[nodiscard]] bool isDashboardOpen() const;
  void navigateToDashboard();

  // A restart of the running engine failed: every route gives way to the splash page with the
  // failure, whose Retry restarts the engine and whose Close ends the program.
  void showRestartFailure(const QString& failure);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // A change of the platform's preferred languages resolves the language again; when another
  // language is loaded, what is on the screen follows it (the views that read their texts
  // themselves are sent QEvent::LanguageChange).
  void changeEvent(QEvent* event) override;

 private:
  // The network watch, transaction confirmation, keyboard handling and scale factor around the
  // navigator.
  void buildWrappers();
  // The pages the shell itself routes to: the splash and welcome pages.
  void registerPages();
  // The application-wide state machines and the navigator's stack, as this view follows them.
  void listenToStates();
  void handleAppInitState(const AppInitState& state);
  void handleLoadingIndicatorState(const LoadingIndicatorState& state);
  // After the stack changed: a loading dialog that left it with the routes around it (a replaced
  // stack) is no longer shown, and the state machine is told so.
  void syncLoadingIndicatorWithStack();
  void handlePopupState(const PopupState& state);
  void onTimeout();
  void onDisconnected();
  void loadLanguage();
  // Hands an event of the splash page to the app-init state machine, or keeps it until it exists.
  void addAppInitEvent(AppInitEvent event);
  void listenToAppInitStates();

  Options options_;
  std::unique_ptr<LoadingIndicatorBloc> loadingIndicatorBloc_;
  std::unique_ptr<PopupBloc> popupBloc_;
  std::unique_ptr<TimeOutBloc> timeOutBloc_;
  framework::Navigator* navigator_;
  NetworkConnectivityHandler* networkHandler_;
  FocusWrapper* focusWrapper_;
  kit::SizeScaleWrapper* sizeScaleWrapper_;
  TrayWrapper* tray_ = nullptr;
  TimeOutListener* timeOutListener_ = nullptr;
  // The locale the last resolution chose, loaded; a resolution that chooses it again loads nothing.
  std::optional<l10n::AppLocale> loadedLocale_;
  // Whether the last loading state this view carried out opened a dialog.
  bool loadingDialogOpen_ = false;
  // The start-up benchmark's mark for the first screen after the splash is set up once.
  bool firstScreenMarked_ = false;
  std::vector<AppInitEvent> pendingAppInitEvents_;
  platform::Subscription appInitStates_;
  platform::Subscription loadingIndicatorStates_;
  platform::Subscription popupStates_;
  RootProviders providers_;
  platform::Liveness liveness_;
};

}  // namespace rododez::shell
