/*
 * Builds the surroundings in which the update prompt runs under test, and gives tests helpers to
 * start it, read its dialogs and press their buttons. SetUp hands the root view a factory for
 * UpdateBloc; prompt() then sends the event, and the dialog helpers look at whatever dialog is on
 * top. The factory's callbacks write to fixture fields such as launches and exits, which tests
 * read afterwards. api and repo live for the whole suite, while the other fields are new for each
 * test. Because the callbacks hold the fixture's address, TearDown clears the providers before the
 * fields go.
 */
#include "update_flow_fixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include "account/core/account_routes.h"
#include "fakes/event_loop.h"
#include "fakes/standin_client.h"
#include "https_test_support.h"
#include "l10n/generated/l10n.h"
#include "shell/features/loading_indicator/services/loading_indicator_service.h"

namespace rododez::account::testing {

std::shared_ptr<bridge::CorvexApi> UpdateFlowTest::api;
std::shared_ptr<bridge::CorvexRepo> UpdateFlowTest::repo;

void UpdateFlowTest::SetUpTestSuite() {
  auto created = rododez::testing::await(bridge::CorvexApi::create(std::nullopt, std::nullopt));
  ASSERT_TRUE(created.has_value());
  api = std::move(*created);
  repo = std::make_shared<bridge::CorvexRepo>(*api);
}

void UpdateFlowTest::TearDownTestSuite() {
  repo.reset();
  api.reset();
}

void UpdateFlowTest::SetUp() {
  // A failed create in SetUpTestSuite leaves api null, and the setup stops here instead of
  // building a bloc on it.
  ASSERT_NE(api, nullptr);
  ASSERT_TRUE(temp.isValid());
  tempFolder = temp.path();
  rododez::testing::standinControl({{"command", "clearScripts"}});
  previousOpener_ = platform::Browser::setOpener([this](const QUrl& url) {
    opened.push_back(url);
    return true;
  });

  // The account routes the update flow leads to, with their placeholder pages.
  registerRoutes(*router, {});
  // The root view provides the update state machine the way the program composes it.
  root->providers().provide<UpdateBloc>([this] {
    UpdateBloc::Dependencies deps;
    deps.loadingIndicatorBloc = &root->loadingIndicatorBloc();
    deps.popupBloc = &root->popupBloc();
    deps.timeOutBloc = &root->timeOutBloc();
    deps.router = router;
    deps.api = api;
    deps.repo = repo;
    deps.restartAppSdk = [this] { ++restartAppSdk; };
    deps.restartSdk = [this] { ++restartSdk; };
    // With the flag off the callback stays empty. The flag and the size limits are read when this
    // factory runs, so a later change does not reach a bloc already built.
    if (fromActivationSupported) {
      deps.showActivationSuccess = [this](std::function<void()> onDone) {
        activationSuccessShown = true;
        activationDone = std::move(onDone);
      };
    }
    deps.installer.tempFolder = tempFolder;
    deps.installer.download.maxBytes = maxBytes;
    deps.installer.maxUnpackedBytes = maxUnpackedBytes;
    deps.installer.download.sslConfiguration = trustingTestCa();
    // A program that cannot be opened is recorded with empty content. whenLaunched runs after the
    // record is stored, so it can look at launches.back(). Without realLauncher no process starts,
    // and launcherSucceeds is the result.
    deps.installer.launcher = [this, real = defaultInstallerLauncher()](
                                  const QString& program, const QStringList& arguments) {
      QFile file(program);
      launches.push_back({program, arguments,
                          file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(),
                          QFileInfo(program).permissions(),
                          QFileInfo(QFileInfo(program).absolutePath()).permissions()});
      if (whenLaunched) whenLaunched(program);
      return realLauncher ? real(program, arguments) : launcherSucceeds;
    };
    // Records the code and returns, so the test program lives on and the caller's next statements
    // still run.
    deps.installer.exitProcess = [this](int code) { exits.push_back(code); };
    deps.installer.clock = &exitClock;
    return std::make_shared<UpdateBloc>(std::move(deps));
  });
}

void UpdateFlowTest::TearDown() {
  // The bloc was given raw pointers to exitClock and to the root view's blocs, so the providers
  // are cleared while those still exist; settling comes before the server stops.
  root->providers().clear();
  shell::testing::settle();
  server.stop();
  platform::Browser::setOpener(previousOpener_);
  rododez::testing::standinControl({{"command", "setUpdateInformation"}});
}

std::shared_ptr<UpdateBloc> UpdateFlowTest::bloc() { return root->providers().read<UpdateBloc>(); }

void UpdateFlowTest::setUpdateInformation(const QString& downloadUrl,
                                          std::optional<QByteArray> digest,
                                          const QString& informationUrl, quint32 remainingSeconds) {
  // The seconds go as a double because a JSON value has no unsigned type; a double holds a quint32
  // exactly.
  QJsonObject command{{"command", "setUpdateInformation"},
                      {"status", 1},
                      {"remainingSeconds", static_cast<double>(remainingSeconds)}};
  // A null string leaves the key out, while an empty but non-null one is sent.
  if (!downloadUrl.isNull()) command.insert("downloadUrl", downloadUrl);
  if (!informationUrl.isNull()) command.insert("informationUrl", informationUrl);
  if (digest) command.insert("digest", QString::fromLatin1(digest->toHex()));
  // An answer without "ok" counts as success; an explicit false fails. The assertion ends this
  // helper, not the calling test.
  ASSERT_TRUE(rododez::testing::standinControl(command).value("ok").toBool(true));
}

void UpdateFlowTest::prompt(bool necessary, bool fromActivation) {
  const l10n::S& s = l10n::S::current();
  root->loadingIndicatorBloc().add(shell::ShowLoadingIndicatorEvent{
      s.loginScreen_loaderLabel(), s.loadingStatus_labelInProgress()});
  shell::testing::settle();
  // Does not wait for the popup, so callers follow with waitForDialog.
  bloc()->add(ShowUpdatePopEvent{necessary, user, [this](bool warn) { closes.push_back(warn); },
                                 fromActivation});
}

bool UpdateFlowTest::waitForDialog(const QString& title) {
  return rododez::testing::runUntil([&] {
    shell::testing::settle();
    return dialogTitle() == title;
  });
}

QString UpdateFlowTest::dialogTitle() {
  auto* dialog = topDialog();
  auto* title = dialog != nullptr ? shell::testing::widgetOf<shell::PopupTitle>(dialog) : nullptr;
  return title != nullptr ? title->text() : QString();
}

QString UpdateFlowTest::dialogMessage() {
  auto* dialog = topDialog();
  auto* text =
      dialog != nullptr ? shell::testing::widgetOf<shell::PopupDescription>(dialog) : nullptr;
  return text != nullptr ? text->text() : QString();
}

QStringList UpdateFlowTest::dialogButtons() {
  QStringList labels;
  if (auto* dialog = topDialog()) {
    for (auto* button : shell::testing::widgetsOf<shell::PopupButton>(dialog))
      labels << button->label();
  }
  return labels;
}

void UpdateFlowTest::pressButton(const QString& label) {
  auto* dialog = topDialog();
  ASSERT_NE(dialog, nullptr);
  // Returns right after the press, because settling may close the dialog and leave the remaining
  // button pointers dangling.
  for (auto* button : shell::testing::widgetsOf<shell::PopupButton>(dialog)) {
    if (button->label() == label) {
      button->press();
      shell::testing::settle();
      return;
    }
  }
  FAIL() << "no button " << label.toStdString();
}

bool UpdateFlowTest::loadingDialogShown() {
  // Looks through the whole route stack, so a loading dialog beneath another dialog is found too.
  for (QWidget* route : navigator().routeWidgets()) {
    if (shell::LoadingIndicatorService::isLoadingDialog(route)) return true;
  }
  return false;
}

QByteArray UpdateFlowTest::installerBytes() {
  // Grows from 21 bytes by doubling to 168, then by 97 a step, and stops at 204838 bytes, well
  // under the default maxBytes of 1048576. The result is the same on each call, so a digest taken
  // from one call fits bytes served from another.
  QByteArray bytes("MZ rododez installer ");
  while (bytes.size() < 200 * 1024) bytes += bytes.left(97);
  return bytes;
}

QByteArray UpdateFlowTest::sha256(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

}  // namespace rododez::account::testing
