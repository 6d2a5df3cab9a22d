#pragma once
// The update prompt as the program runs it: the real root view offscreen with its popup,
// loading and idle state machines, the real transport over the stand-in engine (which answers
// the update-information request), a real HTTPS server on loopback, and fakes only for the
// launcher, the process exit and the clock of the exit delay.

#include <gtest/gtest.h>

#include <QFileDevice>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "account/features/update/state_management/update_bloc.h"
#include "bridge/domain/corvex_api.h"
#include "bridge/domain/corvex_repo.h"
#include "https_test_support.h"
#include "platform/browser.h"
#include "shell/features/popup/ui/popup_views.h"
#include "shell/screens/screens_test_support.h"

namespace rododez::account::testing {

struct Launch {
  QString program;
  QStringList arguments;
  QByteArray content;  // the file's bytes when it was started
  // The file's and its folder's permissions when it was started (the folder goes once it has).
  QFileDevice::Permissions permissions;
  QFileDevice::Permissions folderPermissions;
};

class UpdateFlowTest : public ::testing::Test, public shell::testing::RootFixture {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // What the engine answers to the next update-information requests.
  void setUpdateInformation(const QString& downloadUrl, std::optional<QByteArray> digest,
                            const QString& informationUrl = QString(),
                            quint32 remainingSeconds = 86400);
  // A login's hand-over: the sender's loading indicator is open, then the event goes out.
  void prompt(bool necessary, bool fromActivation = false);
  // Runs the loop until the top dialog has this title (or the deadline passes).
  bool waitForDialog(const QString& title);

  [[nodiscard]] QString dialogTitle();
  [[nodiscard]] QString dialogMessage();
  [[nodiscard]] QStringList dialogButtons();
  void pressButton(const QString& label);
  [[nodiscard]] bool loadingDialogShown();
  [[nodiscard]] std::shared_ptr<UpdateBloc> bloc();

  // The installer bytes the server hands out, and their digest.
  static QByteArray installerBytes();
  static QByteArray sha256(const QByteArray& bytes);

  static std::shared_ptr<bridge::CorvexApi> api;
  static std::shared_ptr<bridge::CorvexRepo> repo;

  // Started by the tests that download, once their routes are in place.
  TestServer server;
  platform::ManualClock exitClock;
  QTemporaryDir temp;
  QString tempFolder;  // the user's temporary folder the prompt sees
  bool activationSuccessShown = false;
  bool fromActivationSupported = true;
  std::function<void()> activationDone;
  std::vector<Launch> launches;
  bool launcherSucceeds = true;
  // Starts the installer for real, after recording it, as the program does.
  bool realLauncher = false;
  // Runs as an installer is started, after it was recorded.
  std::function<void(const QString& program)> whenLaunched;
  std::vector<int> exits;
  std::vector<bool> closes;
  int restartAppSdk = 0;
  int restartSdk = 0;
  std::vector<QUrl> opened;
  bridge::UserIdModel user{QStringLiteral("alice"), QStringLiteral("tenant-1")};
  qint64 maxBytes = 1 << 20;
  qint64 maxUnpackedBytes = 1 << 20;

 private:
  platform::Browser::Opener previousOpener_;
};

}  // namespace rododez::account::testing
