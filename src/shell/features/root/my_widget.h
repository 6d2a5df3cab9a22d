#pragma once

#include "shell/features/home/state_management/app_init_bloc.h"
#include "shell/route/app_router.h"
#include "shell/route/navigator.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace rododez::shell {

// The root view: owns the application-wide state machines and the navigator of the window, and
// routes the first screen from the app-init states.
class MyWidget : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    std::shared_ptr<AppRouter> router;
    std::shared_ptr<AppInitBloc> appInitBloc;
    QString backend;                       // "vokas" or "zephon"
    std::function<bool()> pinLoginRegistered;
  };

  explicit MyWidget(Options options, QWidget* parent = nullptr);
  ~MyWidget() override;

  [[nodiscard]] Navigator& navigator() { return *navigator_; }
  [[nodiscard]] AppInitBloc& appInitBloc() { return *options_.appInitBloc; }

  // Route-stack tests offered to the rest of the application.
  [[nodiscard]] bool isUserLoggedIn() const;
  [[nodiscard]] bool isDashboardOpen() const;
  void navigateToDashboard();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void handleAppInitState(const AppInitState& state);

  Options options_;
  Navigator* navigator_;
  platform::Subscription appInitStates_;
};

}  // namespace rododez::shell
