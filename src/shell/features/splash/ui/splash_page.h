#pragma once

#include "config/feature_config/splash_screen_config.h"
#include "platform/clock.h"
#include "shell/features/home/state_management/app_init_bloc.h"

#include <QWidget>

class QVBoxLayout;

#include <functional>
#include <optional>

namespace rododez::kit {
class WlaPrimaryText;
}  // namespace rododez::kit

namespace rododez::shell {

// The splash screen's settings as configured in "feature_config.json".
std::optional<config::SplashScreenConfig> configuredSplashScreenConfig();

// The first page of every run: logo, loader and footer as configured, on the background colour.
// One second after it is made it asks the app-init state machine to start the engine; it stays
// until the root view routes on the engine's state. The root view also shows it, with the failure,
// when a later restart of the engine fails.
class SplashPage : public QWidget {
 public:
  struct Params {
    // Hands an event to the application's one AppInitBloc.
    std::function<void(AppInitEvent)> addAppInitEvent{};
    const platform::Clock* clock = nullptr;  // the timer's clock; absent: the system clock
    std::optional<config::SplashScreenConfig> splashScreenConfig = configuredSplashScreenConfig();
    // Ends the program from the start-failure panel; absent: the application exits with 1.
    std::function<void()> quit{};
    // Why a restart of the running engine failed. Set, the page shows the failure at once rather
    // than starting the engine, and its Retry restarts the engine.
    QString failedRestart{};
  };

  static constexpr std::chrono::seconds kInitDelay{1};

  explicit SplashPage(Params params, QWidget* parent = nullptr);

  // Whether an element is shown: only when the record is present and its flag present and true.
  [[nodiscard]] bool showsAppLogo() const { return showAppLogo_; }
  [[nodiscard]] bool showsLoader() const { return showLoader_; }
  [[nodiscard]] bool showsFooterText() const { return showFooterText_; }

  // Shows why the engine did not start, in place of the loader, with a way out: try the start
  // again, or end the program. An empty text takes the panel away again.
  void showStartFailure(const QString& failure);
  [[nodiscard]] QWidget* startFailurePanel() const { return failurePanel_; }

 private:
  bool showAppLogo_;
  bool showLoader_;
  bool showFooterText_;
  std::function<void(AppInitEvent)> addAppInitEvent_;
  std::function<void()> quit_;
  bool retryRestarts_ = false;
  const platform::Clock* clock_ = nullptr;
  QWidget* loader_ = nullptr;
  QWidget* failurePanel_ = nullptr;
  kit::WlaPrimaryText* failureText_ = nullptr;

  void buildColumn();
  QWidget* buildStartFailurePanel(QVBoxLayout* column);
};

// The application's logo, tinted with the primary colour, 120 x 100 (x S).
class SplashImage : public QWidget {
 public:
  explicit SplashImage(QWidget* parent = nullptr);
};

// The line image and the rights line, centred.
class SplashFooterText : public QWidget {
 public:
  explicit SplashFooterText(QWidget* parent = nullptr);
};

}  // namespace rododez::shell
