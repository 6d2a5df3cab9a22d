#pragma once
// The pages of the identity-provider variant: the home page that follows the app-init states,
// the welcome page, and the dashboard.

#include "framework/bloc/single_submission.h"
#include "idp/app_update/app_update_wrapper.h"
#include "idp/authentication_ui/auth_screen.h"
#include "idp/features/home/ui/page_context.h"
#include "platform/liveness.h"
#include "shell/features/settings_sheet/bottom_sheet_route.h"

#include <QPointer>
#include <QStackedLayout>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace rododez::idp {

class IdpWelcomePage : public QWidget {
  Q_OBJECT

 public:
  explicit IdpWelcomePage(std::function<QWidget*()> loginScreenBuilder, QWidget* parent = nullptr);
  // The welcome button: the login screen takes the welcome content's place.
  void proceed();
  [[nodiscard]] bool showsWelcome() const { return welcome_ != nullptr; }
  [[nodiscard]] QWidget* loginScreen() const { return login_; }

 private:
  std::function<QWidget*()> builder_;
  QStackedLayout* stack_;
  QWidget* welcome_ = nullptr;
  QWidget* login_ = nullptr;
};

class IdpDashboardPage : public QWidget {
  Q_OBJECT

 public:
  IdpDashboardPage(std::shared_ptr<IdpLogout> logout, PageContext dependencies,
                   QWidget* parent = nullptr);
  ~IdpDashboardPage() override;

  [[nodiscard]] const shell::LoggedIn& loggedInState() const { return loggedIn_; }
  void pressLogout();
  void openMenu();
  // The settings sheet's handlers.
  void changePin();
  void removeDevice();
  // The form sheet of a PIN change or device removal while it is open.
  [[nodiscard]] QWidget* formSheet() const { return formSheet_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildBar();
  void addContent(QVBoxLayout* column);
  QWidget* buildDeviceLine();
  QCoro::Task<void> logoutThenRestart();
  QCoro::Task<void> openFormSheet(JsonFormScope scope);
  QCoro::Task<void> finishRemoval();
  // Closes the form sheet and tells the customer that its flow changed nothing.
  void flowFailed();
  void closeFormSheet();
  void restart();

  std::shared_ptr<IdpLogout> logout_;
  // The logout, sent once: whatever its answer, the engine restarts and the page goes.
  framework::SingleSubmission logoutSent_;
  PageContext deps_;
  shell::LoggedIn loggedIn_;
  QPointer<QWidget> confirmation_;
  bool opened_ = false;
  QPointer<shell::BottomSheetRoute> formSheet_;
  platform::Liveness liveness_;
};

// Follows the app-init states: a progress indicator, the dashboard, the welcome page before the
// login screen, or the login screen.
class HomePage : public QWidget {
  Q_OBJECT

 public:
  explicit HomePage(PageContext dependencies, QWidget* parent = nullptr);
  ~HomePage() override;

  [[nodiscard]] QWidget* current() const { return current_; }
  // The login screen's app-settings wrapper while a login screen is shown.
  [[nodiscard]] AppUpdateWrapper* updateWrapper() const;

 private:
  void onState(const shell::AppInitState& state);
  void render();
  // True once the navigator took the page's route off its stack (a new home page replaced it):
  // the page then waits only to be deleted and draws nothing more, so that a state meant for its
  // successor does not build a second login screen, with an update check of its own.
  [[nodiscard]] bool leftItsRoute() const;
  // The login screen in its update check, and the login screen alone.
  QWidget* buildLoginScreen(const shell::AppInitState& state);
  QWidget* buildAuthScreen(const shell::AppInitState& state);
  void show(QWidget* page);
  // Reads the flow configuration and draws the page again with it. A member coroutine, not a
  // lambda: the wait outlives the constructor that starts it, and its frame keeps its own copy of
  // the watch it checks before touching the page.
  QCoro::Task<void> loadFlowConfig(platform::Liveness::Watch alive);

  PageContext deps_;
  std::shared_ptr<HeadlessV2ConfigModel> config_;
  shell::AppInitState state_;
  bool loggedIn_ = false;
  QStackedLayout* stack_;
  QPointer<QWidget> current_;
  platform::Subscription states_;
  platform::Liveness liveness_;
};

// Host texts of the form flow, from the message tables.
FormTextConfigModel formTextConfig();

}  // namespace rododez::idp
