#pragma once

#include "platform/clock.h"
#include "shell/features/home/state_management/app_init_bloc.h"
#include "shell/features/loading_indicator/state_management/loading_indicator_bloc.h"
#include "shell/features/popup/state_management/popup_bloc.h"
#include "shell/route/app_router.h"
#include "shell/route/navigator.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace rododez::shell {

class FocusWrapper;

// The root view: owns the application-wide state machines and the navigator of the window, and
// routes the first screen from the app-init states. The popup and loading states are shown as
// dialog routes over the navigator; the keyboard's application-wide keys are handled around it.
class MyWidget : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    std::shared_ptr<AppRouter> router;
    std::shared_ptr<AppInitBloc> appInitBloc;
    QString backend;                       // "vokas" or "zephon"
    std::function<bool()> pinLoginRegistered;
    const platform::Clock* clock = nullptr;  // the splash page's timer; absent: the system clock
  };

  explicit MyWidget(Options options, QWidget* parent = nullptr);
  ~MyWidget() override;

  [[nodiscard]] Navigator& navigator() { return *navigator_; }
  [[nodiscard]] AppInitBloc& appInitBloc() { return *options_.appInitBloc; }
  [[nodiscard]] LoadingIndicatorBloc& loadingIndicatorBloc() { return *loadingIndicatorBloc_; }
  [[nodiscard]] PopupBloc& popupBloc() { return *popupBloc_; }
  [[nodiscard]] FocusWrapper& focusWrapper() { return *focusWrapper_; }

  // Route-stack tests offered to the rest of the application.
  [[nodiscard]] bool isUserLoggedIn() const;
  [[nodiscard]] bool isDashboardOpen() const;
  void navigateToDashboard();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void handleAppInitState(const AppInitState& state);
  void handleLoadingIndicatorState(const LoadingIndicatorState& state);
  void handlePopupState(const PopupState& state);

  Options options_;
  std::unique_ptr<LoadingIndicatorBloc> loadingIndicatorBloc_;
  std::unique_ptr<PopupBloc> popupBloc_;
  Navigator* navigator_;
  FocusWrapper* focusWrapper_;
  platform::Subscription appInitStates_;
  platform::Subscription loadingIndicatorStates_;
  platform::Subscription popupStates_;
};

}  // namespace rododez::shell
