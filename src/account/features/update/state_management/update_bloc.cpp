#include "account/features/update/state_management/update_bloc.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "account/features/dashboard/dashboard_route.h"
#include "account/features/update/services/file_digest.h"
#include "account/features/update/services/installer_download.h"
#include "account/features/update/services/installer_files.h"
#include "account/utils/date_time_formater_util.h"
#include "account/utils/error_message_provider.h"
#include "l10n/generated/l10n.h"
#include "platform/overloaded.h"
#include "platform/unhandled_error.h"
#include "shell/core/services/app_links_services.h"
#include "shell/features/root/my_widget.h"

namespace rododez::account {

namespace {

// Runs a task that nobody awaits, reporting what ends it with an error.
QCoro::Task<void> detached(QCoro::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (const std::exception& error) {
    platform::reportUnhandledError(error.what());
  } catch (...) {
    platform::reportUnhandledError("unknown error in the update prompt");
  }
}

// The download folders of this process that are in use: those of running downloads, and the one
// an installer was started from. Only the UI thread touches it.
QStringList& foldersInUse() {
  static QStringList folders;
  return folders;
}

// A fresh folder that only this user can enter, kept after use (the installer runs from it).
std::optional<QString> makePrivateFolder(const QString& parent) {
  if (parent.isEmpty() || !QFileInfo(parent).isDir()) return std::nullopt;
  QTemporaryDir folder(QDir(parent).filePath(QLatin1String(kUpdateFolderTemplate)));
  if (!folder.isValid()) return std::nullopt;
  folder.setAutoRemove(false);
  QFile::setPermissions(folder.path(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  foldersInUse().append(folder.path());
  return folder.path();
}

// The folders one attempt made. When the attempt ends, what it downloaded but never started goes
// with its folder; the folder of a started installer stays, for the installer runs from it for as
// long as its user takes (it may read its own file, as self-extracting installers do, and write
// beside it). A later start of the program removes that folder once it has lain unchanged for
// kStaleUpdateFolderAge.
class UpdateFolders {
 public:
  UpdateFolders() = default;
  UpdateFolders(const UpdateFolders&) = delete;
  UpdateFolders& operator=(const UpdateFolders&) = delete;
  ~UpdateFolders() {
    for (const QString& folder : folders) {
      if (folder == kept_) continue;
      // Never through a link: the same user may have put one in the folder's place meanwhile.
      removeUpdateFolder(folder);
      foldersInUse().removeAll(folder);
    }
  }
  void keep(const QString& folder) { kept_ = folder; }

  QStringList folders;

 private:
  QString kept_;
};

}  // namespace

UpdateBloc::UpdateBloc(Dependencies dependencies)
    : Bloc(UpdateState{}), deps_(std::move(dependencies)) {
  // What earlier runs left behind (downloads cut short, the folders their installers ran from)
  // goes at a start, once it has lain unchanged long enough.
  removeStaleUpdateFolders(temporaryFolder(), foldersInUse());
  if (const std::shared_ptr<bridge::MasterEventListener> api = deps_.api.lock()) {
    api->addListener(&runtimeErrors_);
    runtimeErrorCodes_ = runtimeErrors_.runtimeErrorStream().listen(
        [this, alive = watch()](const std::uint32_t& code) {
          if (!alive) return;
// GCC 12 at -O3 follows the event variant's move into the other alternative's strings and calls
// them uninitialised; only the error-code alternative is ever built here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
          add(ShowRunTimeErrorPopEvent{static_cast<qint64>(code)});
#pragma GCC diagnostic pop
        });
  }
}

UpdateBloc::~UpdateBloc() {
  runtimeErrorCodes_.cancel();
  if (const std::shared_ptr<bridge::MasterEventListener> api = deps_.api.lock()) {
    api->removeListener(&runtimeErrors_);
  }
}

std::shared_ptr<UpdateBloc> UpdateBloc::of(const QWidget* page) {
  shell::MyWidget* root = shell::MyWidget::of(page);
  return root != nullptr ? root->providers().read<UpdateBloc>() : nullptr;
}

QCoro::Task<void> UpdateBloc::handle(UpdateBlocEvent event) {
  auto handling = std::visit(
      platform::Overloaded{
          [this](ShowUpdatePopEvent& prompt) { return _showUpdatePopEvent(std::move(prompt)); },
          [this](const ShowRunTimeErrorPopEvent& error) {
            _showRunTimeErrorPopEvent(error);
            return platform::finishedTask();
          },
      },
      event);
  co_await handling;
}

QCoro::Task<void> UpdateBloc::_showUpdatePopEvent(ShowUpdatePopEvent event) {
  std::shared_ptr<const events::UpdateInformationEventT> information;
  if (deps_.repo) {
    const platform::Liveness::Watch alive = watch();
    auto request = deps_.repo->getUpdateInformation();
    information = co_await request;
    if (!alive) co_return;
  }
  const QString downloadUrl = information && information->downloadUrl
                                  ? QString::fromStdString(*information->downloadUrl)
                                  : QString();
  if (information && downloadUrl.startsWith(QLatin1String("https://"))) {
    const auto& digest = information->installerDigest;
    digestFromVOKAS_ = digest ? QByteArray(reinterpret_cast<const char*>(digest->data()),
                                           static_cast<qsizetype>(digest->size()))
                              : QByteArray();
    informationURl_ = information->informationUrl
                          ? QString::fromStdString(*information->informationUrl)
                          : QString();
    hideLoadingIndicator();
    emitState(state().coppyWith(event.onClose, event.userIdModel,
                                std::make_shared<platform::Broadcast<double>>(),
                                event.updateNecessary, downloadUrl));
    _showUpdatePopup(static_cast<qint64>(information->remainingSeconds), event.fromActivation);
    co_return;
  }
  hideLoadingIndicator();
  if (event.updateNecessary) {
    if (event.onClose) event.onClose(true);
    if (deps_.restartSdk) deps_.restartSdk();
  } else {
    _navigateToDashboardScreen(event.userIdModel, event.fromActivation);
  }
}

void UpdateBloc::_showUpdatePopup(qint64 seconds, bool fromActivation) {
  if (deps_.popupBloc == nullptr) return;
  const l10n::S& s = l10n::S::current();
  const bool necessary = state().updateNecessary.value_or(false);
  const platform::Liveness::Watch alive = watch();
  const std::weak_ptr<shell::AppRouter> router = deps_.router;
  const auto closePopup = [router] {
    if (const std::shared_ptr<shell::AppRouter> shown = router.lock()) shown->maybePop();
  };

  shell::ShowTripleButtonPopupEvent popup;
  popup.title = necessary ? s.update_necessary_title() : s.update_available_title();
  popup.message =
      necessary ? s.update_necessary_content() : DateTimeFormaterUtil::getExpiration(seconds);
  popup.primaryLabel = s.update_now();
  popup.onPrimaryPressed = [this, alive, closePopup, fromActivation] {
    if (!alive) return;
    closePopup();
    updateAppPositiveButton(fromActivation);
  };
  if (necessary) {
    popup.secondaryLabel = s.update_close();
    popup.onSecondaryPressed = [this, alive, closePopup] {
      if (!alive) return;
      closePopup();
      closeNecessaryUpdate(state().updateNecessary.value_or(true));
    };
  } else {
    popup.secondaryLabel = s.update_later();
    popup.onSecondaryPressed = [this, alive, closePopup, fromActivation] {
      if (!alive) return;
      closePopup();
      _navigateToDashboardScreen(stateUser(), fromActivation);
    };
  }
  if (!informationURl_.isEmpty()) {
    popup.extraLabel = s.update_information();
    // The popup stays open; only an https address reaches the browser. A given address needs no
    // language.
    popup.onExtraPressed = [url = informationURl_] {
      shell::AppLinksServices::handleLinks({.type = std::nullopt, .dynamicUrl = url}, nullptr);
    };
  }
  deps_.popupBloc->add(std::move(popup));
}

void UpdateBloc::updateAppPositiveButton(bool fromActivation) {
  (void)detached(_downloadUpdate(fromActivation));
}

QCoro::Task<void> UpdateBloc::_downloadUpdate(bool fromActivation) {
  const l10n::S& s = l10n::S::current();
  const QString downloadUrl = state().downloadUrl.value_or(QString());
  appName_ = getAppName(downloadUrl);
  // Nothing is fetched that could never be checked.
  if (digestFromVOKAS_.size() != kSha256Size) {
    showUpdateError();
    co_return;
  }
  if (deps_.loadingIndicatorBloc != nullptr) {
    deps_.loadingIndicatorBloc->add(shell::ShowLoadingProgressIndicatorEvent{
        s.loadingStatus_labelInProgress(), s.downloading(), state().progress});
  }
  const std::optional<QString> folder = makePrivateFolder(temporaryFolder());
  if (!folder) {
    hideLoadingIndicator();
    endWithoutInstalling(fromActivation);
    co_return;
  }
  UpdateFolders folders;
  folders.folders.append(*folder);
  const QString targetFile = QDir(*folder).filePath(installerFileName(appName_));

  const platform::Liveness::Watch alive = watch();
  DownloadSettings settings = deps_.installer.download;
  if (settings.clock == nullptr) settings.clock = deps_.installer.clock;
  auto download = downloadInstaller(QUrl(downloadUrl, QUrl::StrictMode), targetFile, settings,
                                    state().progress);
  const DownloadResult downloaded = co_await download;
  if (!alive) co_return;
  if (downloaded.failure) {
    hideLoadingIndicator();
    showUpdateError();
    co_return;
  }
  // The installer runs from the last folder made: the download's own, or the one an archive was
  // unpacked into (the archive itself is not needed once unpacked).
  if (launchUpdater(targetFile, downloaded.sha256, folders.folders)) {
    folders.keep(folders.folders.back());
  }
}

bool UpdateBloc::launchUpdater(const QString& targetFile, const QByteArray& sha256,
                               QStringList& madeFolders) {
  hideLoadingIndicator();
  if (!sha256DigestsMatch(sha256, digestFromVOKAS_)) {
    showUpdateError();
    return false;
  }

  QString program = targetFile;
  if (!isArchiveInstaller(appName_)) {
    // Runnable only now that it is known to be what the engine vouched for.
    QFile::setPermissions(targetFile,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  } else {
    // Unpacked here, into a folder of its own, and started by name only when that name is a
    // plain file of the archive.
    const std::optional<QString> extracted = makePrivateFolder(temporaryFolder());
    if (extracted) madeFolders.append(*extracted);
    if (!extracted || !isPlainFileName(appName_) ||
        extractZipArchive(targetFile, *extracted, deps_.installer.maxUnpackedBytes)) {
      showUpdateError();
      return false;
    }
    program = QDir(*extracted).filePath(appName_);
    const QFileInfo unpacked(program);
    if (!unpacked.isFile() || unpacked.isSymLink()) {
      showUpdateError();
      return false;
    }
  }

  if (!deps_.installer.launcher || !deps_.installer.launcher(program, {})) {
    showUpdateError();
    return false;
  }
  const platform::Clock& clock =
      deps_.installer.clock != nullptr ? *deps_.installer.clock : platform::Clock::system();
  ProcessExit exitProcess = deps_.installer.exitProcess;
  clock.runAfter(kExitDelay, [exitProcess] {
    if (exitProcess) exitProcess(0);
  });
  return true;
}

void UpdateBloc::_navigateToDashboardScreen(const bridge::UserIdModel& user, bool fromActivation) {
  const std::weak_ptr<shell::AppRouter> router = deps_.router;
  const auto openDashboard = [router, user] {
    if (const std::shared_ptr<shell::AppRouter> shown = router.lock()) {
      shown->replaceAll({DashboardRoute(DashboardRouteArgs{user})});
    }
  };
  if (!fromActivation) {
    openDashboard();
    return;
  }
  // A fresh count. (StopTimerIfActive would queue its stop behind the start, which then fails on
  // the running timer, and the timer would end stopped.)
  if (deps_.timeOutBloc != nullptr) deps_.timeOutBloc->add(shell::StartFreshTimer{kIdleTimeout});
  if (deps_.showActivationSuccess) {
    deps_.showActivationSuccess(openDashboard);
  } else {
    openDashboard();
  }
}

void UpdateBloc::closeNecessaryUpdate(bool showWarning) {
  if (state().onClose) state().onClose(showWarning);
  if (deps_.restartSdk) deps_.restartSdk();
}

void UpdateBloc::endWithoutInstalling(bool fromActivation) {
  if (state().updateNecessary.value_or(false)) {
    closeNecessaryUpdate(true);
  } else {
    _navigateToDashboardScreen(stateUser(), fromActivation);
  }
}

void UpdateBloc::showUpdateError() {
  if (deps_.popupBloc == nullptr) return;
  const l10n::S& s = l10n::S::current();
  deps_.popupBloc->add(shell::ShowSingleButtonPopupEvent{
      s.update_error_title(), s.update_error_content(), [this, alive = watch()] {
        if (!alive) return;
        if (state().updateNecessary.value_or(false)) {
          closeNecessaryUpdate(false);
        } else {
          _navigateToDashboardScreen(stateUser());
        }
      }});
}

void UpdateBloc::_showRunTimeErrorPopEvent(const ShowRunTimeErrorPopEvent& event) {
  if (ErrorMessageProvider::connectionErrorCode().contains(event.errorCode)) return;
  hideLoadingIndicator();
  if (deps_.popupBloc == nullptr) return;
  const l10n::S& s = l10n::S::current();
  const QString title = event.errorCode == 500000030 ? s.loginError_errorTitleLoginFailed()
                                                     : s.activationMessages_labelError();
  const QString message =
      ErrorMessageProvider::getErrorMessageByErrorCode(event.errorCode)
          .value_or(s.activationMessages_somethingWentWrongRestart() + QStringLiteral(" [") +
                    QString::number(event.errorCode) + QLatin1Char(']'));
  std::function<void()> restart = deps_.restartAppSdk;
  deps_.popupBloc->add(shell::ShowSingleButtonPopupEvent{title, message, [restart] {
                                                           if (restart) restart();
                                                         }});
}

void UpdateBloc::hideLoadingIndicator() {
  if (deps_.loadingIndicatorBloc != nullptr) {
    deps_.loadingIndicatorBloc->add(shell::HideLoadingIndicatorEvent{});
  }
}

bridge::UserIdModel UpdateBloc::stateUser() const {
  return state().userIdModel.value_or(bridge::UserIdModel{});
}

QString UpdateBloc::temporaryFolder() const {
  return deps_.installer.tempFolder.isEmpty() ? QDir::tempPath() : deps_.installer.tempFolder;
}

}  // namespace rododez::account
