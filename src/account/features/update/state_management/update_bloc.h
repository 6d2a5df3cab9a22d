#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

#include "account/features/update/services/installer_download.h"
#include "account/features/update/services/installer_launcher.h"
#include "account/features/update/state_management/update_event.h"
#include "account/features/update/state_management/update_state.h"
#include "bridge/domain/corvex_repo.h"
#include "bridge/domain/event_listener/runtime_error_event_listener.h"
#include "framework/bloc/bloc.h"
#include "framework/bloc/watched_ptr.h"
#include "platform/clock.h"
#include "shell/features/loading_indicator/state_management/loading_indicator_bloc.h"
#include "shell/features/popup/state_management/popup_bloc.h"
#include "shell/features/time_out/time_out_bloc.h"
#include "shell/route/app_router.h"

namespace rododez::account {

// The application-wide update state machine: the update prompt after a login or activation
// that the engine answered with "update available" or "update necessary" (download, digest
// check, installer start), and the popup of every runtime error the engine reports. It draws no
// dialog itself: popups, progress, the idle timer and the restarts go to the shell's state
// machines.
class UpdateBloc final : public framework::Bloc<UpdateBlocEvent, UpdateState> {
 public:
  // How the installer is fetched and started; the defaults are the real ones.
  struct Installer {
    // The user's temporary folder, under which each download gets a fresh private folder;
    // empty: the system's.
    QString tempFolder;
    DownloadSettings download;
    InstallerLauncher launcher = defaultInstallerLauncher();
    ProcessExit exitProcess = defaultProcessExit();
    // The most an installer archive may unpack to, all entries together.
    qint64 maxUnpackedBytes = qint64(2) << 30;
    // The delay before the exit and the download's deadline; absent: the system clock.
    const platform::Clock* clock = nullptr;
  };

  // What the root view hands over when the state machine is first looked up.
  struct Dependencies {
    // The root view's state machines, which may go before this one.
    framework::WatchedPtr<shell::LoadingIndicatorBloc> loadingIndicatorBloc;
    framework::WatchedPtr<shell::PopupBloc> popupBloc;
    framework::WatchedPtr<shell::TimeOutBloc> timeOutBloc;
    std::shared_ptr<shell::AppRouter> router;
    // The engine API, to which the runtime-error listener is added (and from which it is removed
    // only while the engine API still exists).
    std::weak_ptr<bridge::MasterEventListener> api;
    std::shared_ptr<bridge::SdkHandlerRepo> repo;
    // `RestartAppSdk` to the app-init state machine: restart and route again.
    std::function<void()> restartAppSdk;
    // The engine start-up service's restart, not awaited and without routing.
    std::function<void()> restartSdk;
    // Shows the activation-success page and runs the callback when it is done; absent: the way
    // leads straight on.
    std::function<void(std::function<void()> onDone)> showActivationSuccess;
    Installer installer;
  };

  explicit UpdateBloc(Dependencies dependencies);
  ~UpdateBloc() override;

  // The one update state machine that the root view around `page` provides, created now when
  // this is its first lookup: how the login and set-PIN state machines reach it to send
  // `ShowUpdatePopEvent`. Null outside a root view, or when the root provides none.
  static std::shared_ptr<UpdateBloc> of(const QWidget* page);

  // The delay between a started installer and the end of the process.
  static constexpr std::chrono::seconds kExitDelay{2};
  // The idle time-out restarted on the way from an activation to the dashboard.
  static constexpr std::chrono::seconds kIdleTimeout{600};

  // The latest prompt's values.
  [[nodiscard]] const QString& appName() const { return appName_; }
  [[nodiscard]] const QString& informationURl() const { return informationURl_; }
  [[nodiscard]] const QByteArray& digestFromVOKAS() const { return digestFromVOKAS_; }

 protected:
  QCoro::Task<void> handle(UpdateBlocEvent event) override;

 private:
  QCoro::Task<void> _showUpdatePopEvent(ShowUpdatePopEvent event);
  void _showRunTimeErrorPopEvent(const ShowRunTimeErrorPopEvent& event);
  void _showUpdatePopup(qint64 seconds, bool fromActivation);
  void updateAppPositiveButton(bool fromActivation);
  QCoro::Task<void> _downloadUpdate(bool fromActivation);
  // Checks the downloaded file's digest and starts it (unpacked first for an archive, into a
  // folder added to `madeFolders`); true when the installer started.
  bool launchUpdater(const QString& targetFile, const QByteArray& sha256, QStringList& madeFolders);
  void _navigateToDashboardScreen(const bridge::UserIdModel& user, bool fromActivation = false);
  // A necessary update ends uninstalled: the sender's callback, then the engine restart.
  void closeNecessaryUpdate(bool showWarning);
  // The ways an update ends without being installed after the prompt was shown.
  void endWithoutInstalling(bool fromActivation);
  // The update error popup; its OK ends the prompt as after a digest mismatch.
  void showUpdateError();
  void hideLoadingIndicator();
  [[nodiscard]] bridge::UserIdModel stateUser() const;
  [[nodiscard]] QString temporaryFolder() const;

  Dependencies deps_;
  bridge::RuntimeErrorEventListener runtimeErrors_;
  platform::Subscription runtimeErrorCodes_;
  QString appName_;
  QString informationURl_;
  QByteArray digestFromVOKAS_;
};

}  // namespace rododez::account
