// The update prompt end to end: the engine's update information, the popups, the download from
// a real HTTPS server, the digest check, the installer start and the exit; and the runtime-error
// popups from errors the engine posts.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "account/features/set_new_pin/set_new_pin_route.h"
#include "account/features/update/services/installer_files.h"
#include "account/utils/date_time_formater_util.h"
#include "fakes/event_loop.h"
#include "fakes/standin_client.h"
#include "l10n/generated/l10n.h"
#include "update_flow_fixture.h"
#include "zip_builder.h"

namespace rododez::account::testing {
namespace {

using namespace std::chrono_literals;

class UpdatePromptTest : public UpdateFlowTest {
 protected:
  void SetUp() override {
    UpdateFlowTest::SetUp();
    auto& h = server.handlers();
    const auto serve = [this](const char* path, QByteArray bytes) {
      served_.emplace_back(QString::fromLatin1(path), bytes);
      server.handlers().Get(path, [bytes](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(bytes.constData(), static_cast<size_t>(bytes.size())),
                             "application/octet-stream");
      });
    };
    serve("/dl/RododezSetup.exe", installerBytes());
    serve("/dl/RododezSetup.zip", installerBytes());
    serve("/dl/RododezSelfExtracting.exe", selfExtractingInstaller());
    serve("/dl/kx19q-Setup.zip",
          archive({{"kx19q-Setup.exe", installerBytes()}, {"lib/helper.dll", "helper"}}));
    serve("/dl/evil-kx19q.zip",
          archive({{"kx19q-evil.exe", installerBytes()}, {"../kx19q-evil.exe", "outside"}}));
    serve("/dl/empty-kx19q.zip", archive({{"other.exe", installerBytes()}}));
    serve("/dl/huge.exe", QByteArray(maxBytes + 1, 'h'));
    // A small download that unpacks to twice what an archive may.
    serve("/dl/bomb-kx19q.zip", archive({{"bomb-kx19q.exe", installerBytes()},
                                         {"padding.bin", QByteArray(2 * maxUnpackedBytes, '\0')}}));
    // A byte every 20 ms for as long as the client reads: never idle long enough for the no-data
    // time-out.
    h.Get("/dl/trickle.exe", [this](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("application/octet-stream",
                                            [this](size_t, httplib::DataSink& sink) {
                                              if (stopTrickle_) return false;
                                              std::this_thread::sleep_for(20ms);
                                              ++trickled_;
                                              return sink.write("M", 1);
                                            });
    });
    h.Get("/dl/broken.exe", [](const httplib::Request&, httplib::Response& response) {
      const QByteArray bytes = installerBytes();
      response.set_content_provider(static_cast<size_t>(bytes.size()), "application/octet-stream",
                                    [bytes](size_t offset, size_t, httplib::DataSink& sink) {
                                      if (offset > 0) return false;  // the connection drops
                                      return sink.write(bytes.constData(),
                                                        static_cast<size_t>(bytes.size() / 2));
                                    });
    });
    // Half the installer, then the rest once the test lets it go on.
    h.Get("/dl/held.exe", [this](const httplib::Request&, httplib::Response& response) {
      const QByteArray bytes = installerBytes();
      response.set_content_provider(static_cast<size_t>(bytes.size()), "application/octet-stream",
                                    [this, bytes](size_t offset, size_t, httplib::DataSink& sink) {
                                      const auto half = static_cast<size_t>(bytes.size() / 2);
                                      if (offset >= half) {
                                        heldHalfway_ = true;
                                        while (!releaseHeld_ && !stopTrickle_)
                                          std::this_thread::sleep_for(5ms);
                                        if (stopTrickle_) return false;
                                      }
                                      const size_t end =
                                          offset < half ? half : static_cast<size_t>(bytes.size());
                                      return sink.write(bytes.constData() + offset, end - offset);
                                    });
    });
    h.Get("/dl/missing.exe", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("not found", "text/html");
    });
    h.Get("/dl/to-http.exe", [this](const httplib::Request&, httplib::Response& response) {
      response.set_redirect(QStringLiteral("http://127.0.0.1:%1/dl/RododezSetup.exe")
                                .arg(server.port())
                                .toStdString());
    });
    server.start();
  }

  QByteArray archive(const std::vector<ZipEntry>& entries) {
    const QString path = temp.filePath(QStringLiteral("source-%1.zip").arg(++archives_));
    EXPECT_TRUE(writeZip(path, entries));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    QFile::remove(path);
    return bytes;
  }
  // The bytes the server hands out at `path`.
  QByteArray downloaded(const char* path) {
    for (const auto& [name, bytes] : served_) {
      if (name == QLatin1String(path)) return bytes;
    }
    return {};
  }

  // Presses "update_now" on the open prompt and waits until the installer started or the error
  // popup came.
  void updateNow() {
    pressButton(l10n::S::current().update_now());
    rododez::testing::runUntil([&] {
      shell::testing::settle();
      return (!launches.empty() && exitClock.pendingCount() > 0) ||
             dialogTitle() == l10n::S::current().update_error_title();
    });
  }

  QStringList stack() { return router->stackNames(); }

  void TearDown() override {
    stopTrickle_ = true;
    UpdateFlowTest::TearDown();
  }

  // The update folders left in the user's temporary folder.
  QStringList updateFolders() const {
    return QDir(tempFolder)
        .entryList({QStringLiteral("rododez-update-*")},
                   QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  // An installer carrying its payload after its own code, which it copies out of its own file
  // into the folder it runs in (the finished file appears at once, by a rename).
  static QByteArray selfExtractingInstaller() {
    return "#!/bin/sh\n"
           "sed '1,/^__PAYLOAD__$/d' \"$0\" > installed.part && mv installed.part installed.txt\n"
           "exit\n"
           "__PAYLOAD__\n"
           "rododez 2.0 payload\n";
  }

  std::atomic<bool> stopTrickle_{false};
  std::atomic<int> trickled_{0};
  std::atomic<bool> heldHalfway_{false};
  std::atomic<bool> releaseHeld_{false};

 private:
  int archives_ = 0;
  std::vector<std::pair<QString, QByteArray>> served_;
};

TEST_F(UpdatePromptTest, AMatchingDownloadStartsTheVerifiedFileAndEndsTheProcessTwoSecondsLater) {
  const l10n::S& s = l10n::S::current();
  setUpdateInformation(server.url("/dl/RododezSetup.exe"), sha256(installerBytes()));
  prompt(false);
  ASSERT_TRUE(waitForDialog(s.update_available_title()));
  EXPECT_FALSE(loadingDialogShown());  // the sender's indicator is closed by the prompt
  EXPECT_EQ(dialogMessage(), DateTimeFormaterUtil::getExpiration(86400));
  EXPECT_EQ(dialogButtons(), (QStringList{s.update_later(), s.update_now()}));
  EXPECT_EQ(bloc()->state().downloadUrl, server.url("/dl/RododezSetup.exe"));
  EXPECT_EQ(bloc()->state().userIdModel, user);

  updateNow();
  ASSERT_EQ(launches.size(), 1U);
  const Launch& launch = launches.front();
  EXPECT_EQ(QFileInfo(launch.program).fileName(), "windows.exe");
  EXPECT_TRUE(launch.arguments.isEmpty());
  EXPECT_EQ(launch.content, installerBytes());
  EXPECT_TRUE(launch.permissions & QFileDevice::ExeOwner);
  // A fresh folder of its own under the user's temporary folder, closed to everybody else.
  const QFileInfo folder(QFileInfo(launch.program).absolutePath());
  EXPECT_EQ(folder.dir().absolutePath(), QDir(tempFolder).absolutePath());
  EXPECT_TRUE(launch.folderPermissions & QFileDevice::ExeOwner);
  EXPECT_EQ(launch.folderPermissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                        QFileDevice::ExeGroup | QFileDevice::ExeOther),
            0);
  // The started installer runs from its folder, which stays for it; nothing else is left.
  EXPECT_EQ(updateFolders(), QStringList{folder.fileName()});
  EXPECT_TRUE(QFileInfo::exists(launch.program));
  EXPECT_EQ(bloc()->appName(), "RododezSetup.exe");
  EXPECT_FALSE(loadingDialogShown());
  EXPECT_EQ(topDialog(), nullptr);

  EXPECT_TRUE(exits.empty());
  exitClock.advance(1999ms);
  EXPECT_TRUE(exits.empty());
  exitClock.advance(1ms);
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_TRUE(closes.empty());
  EXPECT_EQ(restartSdk, 0);
}

// A self-extracting installer, as a script the real launcher starts: it reads its payload from
// its own file and writes what it installs beside it, in the folder it was started in, after the
// prompt has ended.
TEST_F(UpdatePromptTest, AStartedInstallerReadsItsOwnFileAndWritesBesideIt) {
  realLauncher = true;
  const QByteArray script = selfExtractingInstaller();
  setUpdateInformation(server.url("/dl/RododezSelfExtracting.exe"), sha256(script));
  prompt(false);
  ASSERT_TRUE(waitForDialog(l10n::S::current().update_available_title()));
  updateNow();
  ASSERT_EQ(launches.size(), 1U);
  EXPECT_EQ(topDialog(), nullptr);
  const QDir folder = QFileInfo(launches.front().program).dir();
  const QString installed = folder.filePath(QStringLiteral("installed.txt"));
  ASSERT_TRUE(rododez::testing::runUntil([&] { return QFileInfo::exists(installed); }))
      << "the installer did not finish";
  QFile written(installed);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), "rododez 2.0 payload\n");
  EXPECT_EQ(updateFolders(), QStringList{folder.dirName()});
  exitClock.advance(2s);
  EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(UpdatePromptTest, AnArchiveIsUnpackedIntoAFolderOfItsOwnAndItsProgramStarted) {
  setUpdateInformation(server.url("/dl/kx19q-Setup.zip"),
                       sha256(downloaded("/dl/kx19q-Setup.zip")));
  prompt(true);
  ASSERT_TRUE(waitForDialog(l10n::S::current().update_necessary_title()));
  updateNow();
  ASSERT_EQ(launches.size(), 1U);
  const QFileInfo program(launches.front().program);
  EXPECT_EQ(program.fileName(), "kx19q-Setup.exe");
  EXPECT_EQ(launches.front().content, installerBytes());
  EXPECT_TRUE(QFileInfo::exists(program.dir().filePath("lib/helper.dll")));
  // Not the download's folder: the archive lies elsewhere, and is gone. The unpacked files stay
  // for the installer, which may read them as it runs; nothing else is left.
  EXPECT_FALSE(QFileInfo::exists(program.dir().filePath("windows.zip")));
  EXPECT_EQ(updateFolders(), QStringList{program.dir().dirName()});
  exitClock.advance(2s);
  EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(UpdatePromptTest, NothingUnverifiedEverRunsAndTheErrorPopupEndsThePrompt) {
  QByteArray oneByteOff = sha256(installerBytes());
  oneByteOff[0] = static_cast<char>(oneByteOff[0] ^ 0x01);
  struct Row {
    const char* label;
    const char* path;
    std::optional<QByteArray> digest;
    bool necessary;
    bool launcherStarts = true;
    // The program's own launcher, on a file this system cannot start.
    bool realLauncher = false;
  };
  // The archive rows' digests are filled in below, from the bytes the server hands out.
  const Row rows[] = {
      {"digest one byte off", "/dl/RododezSetup.exe", oneByteOff, false},
      {"no digest", "/dl/RododezSetup.exe", std::nullopt, true},
      {"short digest", "/dl/RododezSetup.exe", sha256(installerBytes()).left(31), false},
      {"not found", "/dl/missing.exe", sha256(installerBytes()), true},
      {"connection dropped midway", "/dl/broken.exe", sha256(installerBytes()), false},
      {"redirect to http", "/dl/to-http.exe", sha256(installerBytes()), false},
      {"body above the cap", "/dl/huge.exe", sha256(QByteArray(maxBytes + 1, 'h')), false},
      {"archive with a parent step", "/dl/evil-kx19q.zip", std::nullopt, true},
      {"archive without the named program", "/dl/empty-kx19q.zip", std::nullopt, false},
      {"archive unpacking past its cap", "/dl/bomb-kx19q.zip", std::nullopt, true},
      {"installer that does not start", "/dl/RododezSetup.exe", sha256(installerBytes()), true,
       false},
      {"installer the real launcher cannot start", "/dl/RododezSetup.exe", sha256(installerBytes()),
       false, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const l10n::S& s = l10n::S::current();
    launches.clear();
    closes.clear();
    restartSdk = 0;
    launcherSucceeds = row.launcherStarts;
    realLauncher = row.realLauncher;
    std::optional<QByteArray> digest = row.digest;
    if (QString::fromLatin1(row.path).endsWith(".zip")) digest = sha256(downloaded(row.path));
    setUpdateInformation(server.url(QString::fromLatin1(row.path)), digest);
    router->replaceAll({shell::LoginRoute(shell::LoginRouteArgs{})});
    prompt(row.necessary);
    ASSERT_TRUE(
        waitForDialog(row.necessary ? s.update_necessary_title() : s.update_available_title()));
    updateNow();
    ASSERT_EQ(dialogTitle(), s.update_error_title());
    EXPECT_EQ(dialogMessage(), s.update_error_content());
    EXPECT_FALSE(loadingDialogShown());
    if (row.launcherStarts) {
      EXPECT_TRUE(launches.empty());
    }
    exitClock.advance(10s);
    EXPECT_TRUE(exits.empty());
    // Nothing of a download that did not start an installer is left behind: not the file, not
    // what an archive unpacked to, not their folders.
    EXPECT_EQ(updateFolders(), QStringList());

    pressButton(QStringLiteral("OK"));
    EXPECT_EQ(topDialog(), nullptr);
    if (row.necessary) {
      EXPECT_EQ(closes, std::vector<bool>{false});
      EXPECT_EQ(restartSdk, 1);
      EXPECT_EQ(stack(), QStringList{"LoginRoute"});
    } else {
      // Straight to the dashboard, also after an activation.
      EXPECT_TRUE(closes.empty());
      EXPECT_EQ(stack(), QStringList{"DashboardRoute"});
    }
  }
}

// The same user swaps the attempt's download folder for a link to a folder of theirs, while the
// download runs or as the installer starts: when the attempt ends, what the link points at stays
// whole, whether the attempt ended in a digest mismatch or in a started archive installer.
TEST_F(UpdatePromptTest, TheEndOfAnAttemptNeverEntersALinkPutInItsFoldersPlace) {
  constexpr int kFiles = 20;
  enum class SwapAt { download, start };
  struct Row {
    const char* label;
    const char* path;
    SwapAt swapAt;
    bool starts;
  };
  const Row rows[] = {
      {"digest mismatch, swapped while the download runs", "/dl/held.exe", SwapAt::download, false},
      {"archive started, swapped as its program starts", "/dl/kx19q-Setup.zip", SwapAt::start,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const l10n::S& s = l10n::S::current();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    for (int i = 0; i < kFiles; ++i) {
      QFile file(elsewhere.filePath(QStringLiteral("f%1").arg(i)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("not the program's");
    }
    // The link waits beside; the swap trades the two names in one step.
    const QString link = temp.filePath(QStringLiteral("link-%1").arg(int(row.swapAt)));
    ASSERT_TRUE(QFile::link(elsewhere.path(), link));
    bool swapped = false;
    const auto swap = [&](const QString& folder) {
      swapped = ::renameat2(AT_FDCWD, QFile::encodeName(folder).constData(), AT_FDCWD,
                            QFile::encodeName(link).constData(), RENAME_EXCHANGE) == 0;
    };
    const auto downloadFolder = [&](const QString& besides) {
      for (const QString& name : updateFolders()) {
        const QString folder = QDir(tempFolder).filePath(name);
        if (folder != besides && QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
          return folder;
      }
      return QString();
    };
    launches.clear();
    heldHalfway_ = false;
    releaseHeld_ = false;
    whenLaunched = [&](const QString& program) {
      if (row.swapAt == SwapAt::start) swap(downloadFolder(QFileInfo(program).absolutePath()));
    };
    const QString path = QString::fromLatin1(row.path);
    QByteArray digest = sha256(path.endsWith(".zip") ? downloaded(row.path) : installerBytes());
    if (!row.starts) digest[0] = static_cast<char>(digest[0] ^ 0x01);
    setUpdateInformation(server.url(path), digest);
    router->replaceAll({shell::LoginRoute(shell::LoginRouteArgs{})});
    prompt(false);
    ASSERT_TRUE(waitForDialog(s.update_available_title()));
    pressButton(s.update_now());
    if (row.swapAt == SwapAt::download) {
      ASSERT_TRUE(rododez::testing::runUntil([&] { return heldHalfway_.load(); }));
      swap(downloadFolder(QString()));
      releaseHeld_ = true;
    }
    ASSERT_TRUE(rododez::testing::runUntil([&] {
      shell::testing::settle();
      return (!launches.empty() && exitClock.pendingCount() > 0) ||
             dialogTitle() == s.update_error_title();
    }));
    EXPECT_TRUE(swapped);
    EXPECT_EQ(dialogTitle() == s.update_error_title(), !row.starts);
    EXPECT_EQ(launches.size(), row.starts ? 1U : 0U);

    int missing = 0;
    for (int i = 0; i < kFiles; ++i) {
      if (!QFileInfo::exists(elsewhere.filePath(QStringLiteral("f%1").arg(i)))) ++missing;
    }
    EXPECT_EQ(missing, 0);
    if (row.starts) {
      // The started installer's own folder stays for it.
      EXPECT_TRUE(QFileInfo::exists(launches.front().program));
      exitClock.advance(2s);
    } else {
      pressButton(QStringLiteral("OK"));
    }
  }
  whenLaunched = {};
}

TEST_F(UpdatePromptTest, ADownloadThatTricklesOnEndsAtItsDeadlineInTheErrorPopup) {
  const l10n::S& s = l10n::S::current();
  setUpdateInformation(server.url("/dl/trickle.exe"), sha256(installerBytes()));
  prompt(false);
  ASSERT_TRUE(waitForDialog(s.update_available_title()));
  pressButton(s.update_now());
  // The download goes on as long as bytes come; the progress dialog stays up meanwhile.
  ASSERT_TRUE(rododez::testing::runUntil([&] { return trickled_ >= 5; }));
  EXPECT_TRUE(loadingDialogShown());
  EXPECT_EQ(updateFolders().size(), 1);
  // The installer's clock moves on to the download's deadline.
  exitClock.advance(std::chrono::minutes(30));
  ASSERT_TRUE(waitForDialog(s.update_error_title()));
  EXPECT_FALSE(loadingDialogShown());
  EXPECT_TRUE(launches.empty());
  EXPECT_EQ(updateFolders(), QStringList());
  pressButton(QStringLiteral("OK"));
  EXPECT_EQ(stack(), QStringList{"DashboardRoute"});
}

// A program killed during a download leaves its folder behind, and one that started an installer
// leaves the folder the installer runs from: the next start removes such folders, once nothing in
// them has changed for a day, and only those: not one changed within the day (an installer may
// still wait in it for its user), not the folder of a download running meanwhile, nor that of the
// installer this process started, not what merely bears the name (a link, a file, another length,
// another owner's folder), and never what a link inside points at.
TEST_F(UpdatePromptTest, AtStartTheFoldersEarlierRunsLeftGoAndNothingElse) {
  const l10n::S& s = l10n::S::current();
  // An unpacked installer this process started: it may still run from its folder.
  setUpdateInformation(server.url("/dl/kx19q-Setup.zip"),
                       sha256(downloaded("/dl/kx19q-Setup.zip")));
  prompt(false);
  ASSERT_TRUE(waitForDialog(s.update_available_title()));
  updateNow();
  ASSERT_EQ(launches.size(), 1U);
  const QString started = QFileInfo(launches.front().program).absolutePath();
  // A download of this process, running.
  setUpdateInformation(server.url("/dl/trickle.exe"), sha256(installerBytes()));
  prompt(false);
  ASSERT_TRUE(waitForDialog(s.update_available_title()));
  pressButton(s.update_now());
  ASSERT_TRUE(rododez::testing::runUntil([&] { return trickled_ >= 3; }));
  ASSERT_EQ(updateFolders().size(), 2);
  QString running;
  for (const QString& name : updateFolders()) {
    if (QDir(tempFolder).filePath(name) != started) running = QDir(tempFolder).filePath(name);
  }

  const auto write = [](const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  // Somewhere else entirely, reachable only through links.
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  write(elsewhere.filePath("keep.txt"), "not ours to remove");
  // Downloads cut short, named as a download names its folder: one half written, one whose
  // archive was being unpacked, with a link out of it; the folder an earlier run started its
  // unpacked installer from (marked so, as earlier versions of the program did); and one whose
  // installer, started 23 hours ago, may still be waiting for its user.
  QStringList cutShort;
  for (int i = 0; i < 4; ++i) {
    QTemporaryDir folder(QDir(tempFolder).filePath(QLatin1String(kUpdateFolderTemplate)));
    ASSERT_TRUE(folder.isValid());
    folder.setAutoRemove(false);
    cutShort.append(folder.path());
  }
  write(QDir(cutShort[0]).filePath("windows.exe"), installerBytes().left(1000));
  write(QDir(cutShort[1]).filePath("lib/helper.dll"), "helper");
  ASSERT_TRUE(QFile::link(elsewhere.path(), QDir(cutShort[1]).filePath("lib/outside")));
  write(QDir(cutShort[2]).filePath("kx19q-Setup.exe"), installerBytes());
  write(QDir(cutShort[2]).filePath("lib/helper.dll"), "helper");
  write(QDir(cutShort[2]).filePath(".installer-started"), "");
  // Named like ours, but not a download's folder.
  const QString link = QDir(tempFolder).filePath("rododez-update-Link01");
  ASSERT_TRUE(QFile::link(elsewhere.path(), link));
  const QString file = QDir(tempFolder).filePath("rododez-update-File01");
  write(file, "a file");
  const QString otherLength = QDir(tempFolder).filePath("rododez-update-abc");
  write(QDir(otherLength).filePath("x"), "x");
  const QString othersFolder = QDir(tempFolder).filePath("rododez-update-Other1");
  write(QDir(othersFolder).filePath("x"), "x");
  const bool canGiveAway = ::geteuid() == 0;
  if (canGiveAway) {
    ASSERT_EQ(::chown(QFile::encodeName(othersFolder).constData(), 65534, 65534), 0);
  }
  const QString recent = cutShort.takeLast();
  write(QDir(recent).filePath("windows.exe"), "MZ");
  // Left unchanged for two days: everything but the recent installer's folder (links as links).
  const auto leaveFor = [](const QString& path, std::chrono::seconds age) {
    const timespec then{::time(nullptr) - static_cast<time_t>(age.count()), 0};
    const timespec times[2] = {then, then};
    QDirIterator inside(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
    while (inside.hasNext()) {
      ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(inside.next()).constData(), times,
                            AT_SYMLINK_NOFOLLOW),
                0);
    }
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  for (const QString& path : cutShort + QStringList{started, link, file, otherLength, othersFolder})
    leaveFor(path, std::chrono::hours(48));
  leaveFor(recent, std::chrono::hours(23));

  // The next start of the program, with this process's download still running.
  UpdateBloc::Dependencies deps;
  deps.installer.tempFolder = tempFolder;
  const UpdateBloc nextStart(std::move(deps));

  for (const QString& folder : cutShort)
    EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
  EXPECT_TRUE(QFileInfo::exists(QDir(recent).filePath("windows.exe")));
  EXPECT_TRUE(QFileInfo(running).isDir());
  EXPECT_TRUE(QFileInfo(started).isDir());
  EXPECT_TRUE(QFileInfo::exists(QDir(started).filePath("kx19q-Setup.exe")));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath("keep.txt")));
  EXPECT_TRUE(QFileInfo(file).isFile());
  EXPECT_TRUE(QFileInfo::exists(QDir(otherLength).filePath("x")));
  if (canGiveAway) {
    EXPECT_TRUE(QFileInfo::exists(QDir(othersFolder).filePath("x")));
  }

  // The running download goes on and ends as it would have.
  exitClock.advance(std::chrono::minutes(30));
  ASSERT_TRUE(waitForDialog(s.update_error_title()));
  EXPECT_FALSE(QFileInfo::exists(running));
  EXPECT_TRUE(QFileInfo(started).isDir());
}

TEST_F(UpdatePromptTest, ANecessaryUpdateClosedCallsTheSenderBackAndRestartsTheEngine) {
  const l10n::S& s = l10n::S::current();
  setUpdateInformation(server.url("/dl/RododezSetup.exe"), sha256(installerBytes()),
                       QStringLiteral("https://bank.example/update-notes"));
  router->replaceAll({shell::LoginRoute(shell::LoginRouteArgs{})});
  prompt(true);
  ASSERT_TRUE(waitForDialog(s.update_necessary_title()));
  EXPECT_EQ(dialogMessage(), s.update_necessary_content());
  EXPECT_EQ(dialogButtons(),
            (QStringList{s.update_close(), s.update_now(), s.update_information()}));

  pressButton(s.update_information());
  EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://bank.example/update-notes")});
  EXPECT_EQ(dialogTitle(), s.update_necessary_title());  // the popup stays open

  pressButton(s.update_close());
  EXPECT_EQ(topDialog(), nullptr);
  EXPECT_EQ(closes, std::vector<bool>{true});
  EXPECT_EQ(restartSdk, 1);
  EXPECT_EQ(stack(), QStringList{"LoginRoute"});
  EXPECT_TRUE(launches.empty());
}

TEST_F(UpdatePromptTest, AnInformationAddressWithoutHttpsIsNeverOpened) {
  const l10n::S& s = l10n::S::current();
  setUpdateInformation(server.url("/dl/RododezSetup.exe"), sha256(installerBytes()),
                       QStringLiteral("http://bank.example/notes"));
  prompt(false);
  ASSERT_TRUE(waitForDialog(s.update_available_title()));
  ASSERT_EQ(dialogButtons().size(), 3);
  pressButton(s.update_information());
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(dialogTitle(), s.update_available_title());
}

TEST_F(UpdatePromptTest, LaterLeadsToTheDashboardThroughTheActivationSuccessAfterAnActivation) {
  const l10n::S& s = l10n::S::current();
  struct Row {
    bool fromActivation;
  };
  for (const Row row : {Row{false}, Row{true}}) {
    SCOPED_TRACE(row.fromActivation);
    activationSuccessShown = false;
    // A timer already runs (as after an earlier login): it is restarted, not left stopped.
    if (!std::holds_alternative<shell::TimerActive>(root->timeOutBloc().state())) {
      root->timeOutBloc().add(shell::StartTimer{});
    }
    ASSERT_TRUE(rododez::testing::runUntil(
        [&] { return std::holds_alternative<shell::TimerActive>(root->timeOutBloc().state()); }));
    router->replaceAll({SetNewPinRoute()});
    setUpdateInformation(server.url("/dl/RododezSetup.exe"), sha256(installerBytes()));
    prompt(false, row.fromActivation);
    ASSERT_TRUE(waitForDialog(s.update_available_title()));
    pressButton(s.update_later());
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(activationSuccessShown, row.fromActivation);
    if (row.fromActivation) {
      for (int i = 0; i < 10; ++i) shell::testing::settle();
      EXPECT_TRUE(std::holds_alternative<shell::TimerActive>(root->timeOutBloc().state()));
      EXPECT_TRUE(errors.empty()) << errors.front();
      EXPECT_EQ(stack(), QStringList{"SetNewPinRoute"});
      activationDone();
    }
    EXPECT_EQ(stack(), QStringList{"DashboardRoute"});
    EXPECT_TRUE(closes.empty());
  }
}

TEST_F(UpdatePromptTest, UnusableUpdateInformationSkipsThePrompt) {
  struct Row {
    const char* label;
    std::function<void()> engine;
    bool necessary;
  };
  const Row rows[] = {
      {"http address",
       [this] { setUpdateInformation("http://cdn.example/a.exe", QByteArray(32, 'a')); }, true},
      {"http address",
       [this] { setUpdateInformation("http://cdn.example/a.exe", QByteArray(32, 'a')); }, false},
      {"upper-case scheme",
       [this] { setUpdateInformation("HTTPS://cdn.example/a.exe", QByteArray(32, 'a')); }, false},
      {"no address", [this] { setUpdateInformation(QString(), QByteArray(32, 'a')); }, true},
      {"engine error",
       [] {
         rododez::testing::standinControl(
             {{"command", "scriptReply"}, {"requestId", 21}, {"error", "broken"}});
       },
       true},
      {"engine error",
       [] {
         rododez::testing::standinControl(
             {{"command", "scriptReply"}, {"requestId", 21}, {"error", "broken"}});
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.label) + (row.necessary ? " necessary" : " available"));
    closes.clear();
    restartSdk = 0;
    router->replaceAll({shell::LoginRoute(shell::LoginRouteArgs{})});
    row.engine();
    prompt(row.necessary);
    rododez::testing::runUntil([&] {
      shell::testing::settle();
      return !closes.empty() || stack() == QStringList{"DashboardRoute"};
    });
    EXPECT_FALSE(loadingDialogShown());
    EXPECT_EQ(topDialog(), nullptr);
    if (row.necessary) {
      EXPECT_EQ(closes, std::vector<bool>{true});
      EXPECT_EQ(restartSdk, 1);
      EXPECT_EQ(stack(), QStringList{"LoginRoute"});
    } else {
      EXPECT_TRUE(closes.empty());
      EXPECT_EQ(stack(), QStringList{"DashboardRoute"});
    }
  }
}

TEST_F(UpdatePromptTest, WithoutATemporaryFolderTheProgressClosesAndThePromptEnds) {
  tempFolder = temp.filePath(QStringLiteral("does-not-exist"));
  setUpdateInformation(server.url("/dl/RododezSetup.exe"), sha256(installerBytes()));
  prompt(false, true);
  ASSERT_TRUE(waitForDialog(l10n::S::current().update_available_title()));
  pressButton(l10n::S::current().update_now());
  rododez::testing::runUntil([&] { return activationSuccessShown; });
  EXPECT_TRUE(activationSuccessShown);
  EXPECT_FALSE(loadingDialogShown());
  EXPECT_EQ(topDialog(), nullptr);
  EXPECT_TRUE(launches.empty());
  activationDone();
  EXPECT_EQ(stack(), QStringList{"DashboardRoute"});
}

TEST_F(UpdatePromptTest, TheStateKeepsTheLatestPrompt) {
  setUpdateInformation(server.url("/dl/RododezSetup.exe"), sha256(installerBytes()));
  prompt(true);
  ASSERT_TRUE(waitForDialog(l10n::S::current().update_necessary_title()));
  const auto firstProgress = bloc()->state().progress;
  pressButton(l10n::S::current().update_close());
  const bridge::UserIdModel bob{QStringLiteral("bob"), QStringLiteral("tenant-2")};
  user = bob;
  setUpdateInformation(server.url("/dl/RododezSetup.zip"), sha256(installerBytes()));
  prompt(false);
  ASSERT_TRUE(waitForDialog(l10n::S::current().update_available_title()));
  EXPECT_EQ(bloc()->state().userIdModel, bob);
  EXPECT_EQ(bloc()->state().updateNecessary, false);
  EXPECT_EQ(bloc()->state().downloadUrl, server.url("/dl/RododezSetup.zip"));
  EXPECT_NE(bloc()->state().progress, firstProgress);
  // An address ending in ".zip" without the archive code is an executable installer.
  updateNow();
  ASSERT_EQ(launches.size(), 1U);
  EXPECT_EQ(QFileInfo(launches.front().program).fileName(), "windows.exe");
  EXPECT_EQ(bloc()->appName(), "RododezSetup.exe");
}

// ---- Runtime errors ----

TEST_F(UpdateFlowTest, RuntimeErrorsFromTheEngineBecomePopupsExceptConnectionCodes) {
  const l10n::S& s = l10n::S::current();
  struct Row {
    qint64 code;
    QString title;  // empty: no popup
    QString message;
  };
  const Row rows[] = {
      {201000255, {}, {}},
      {601000256, {}, {}},
      {500000030, s.loginError_errorTitleLoginFailed(),
       s.errorRuntimeEventMessages_errorRuntimeDeviceLocked()},
      {500000029, s.activationMessages_labelError(),
       s.errorRuntimeEventMessages_errorRuntimeCertificateLocked()},
      {500000031, s.activationMessages_labelError(),
       s.errorRuntimeEventMessages_errorRuntimeUserLocked()},
      {123, s.activationMessages_labelError(),
       s.activationMessages_somethingWentWrongRestart() + " [123]"},
      {4294967295, s.activationMessages_labelError(),
       s.activationMessages_somethingWentWrongRestart() + " [4294967295]"},
  };
  ASSERT_NE(bloc(), nullptr);  // created: from now on it listens
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    restartAppSdk = 0;
    root->loadingIndicatorBloc().add(shell::ShowLoadingIndicatorEvent{"busy", "working"});
    shell::testing::settle();
    ASSERT_TRUE(rododez::testing::standinControl(
                    {{"command", "postRuntimeError"}, {"code", static_cast<double>(row.code)}})
                    .value("ok")
                    .toBool());
    if (row.title.isEmpty()) {
      for (int i = 0; i < 20; ++i) shell::testing::settle();
      EXPECT_TRUE(loadingDialogShown());
      EXPECT_EQ(dialogTitle(), QString());
      root->loadingIndicatorBloc().add(shell::HideLoadingIndicatorEvent{});
      continue;
    }
    ASSERT_TRUE(waitForDialog(row.title));
    EXPECT_EQ(dialogMessage(), row.message);
    EXPECT_FALSE(loadingDialogShown());
    pressButton(QStringLiteral("OK"));
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(restartAppSdk, 1);
  }
}

TEST_F(UpdateFlowTest, TheRootCreatesTheOneStateMachineAtItsFirstLookup) {
  EXPECT_FALSE(root->providers().isCreated<UpdateBloc>());
  // Before anybody looked it up, runtime errors are not shown.
  rododez::testing::standinControl({{"command", "postRuntimeError"}, {"code", 123}});
  for (int i = 0; i < 20; ++i) shell::testing::settle();
  EXPECT_EQ(topDialog(), nullptr);

  const auto page = router->currentName();
  QWidget* pageWidget = navigator().currentWidget();
  ASSERT_NE(pageWidget, nullptr) << page.toStdString();
  const auto first = UpdateBloc::of(pageWidget);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(root->providers().isCreated<UpdateBloc>());
  EXPECT_EQ(UpdateBloc::of(pageWidget), first);
  EXPECT_EQ(bloc(), first);
  QWidget outside;
  EXPECT_EQ(UpdateBloc::of(&outside), nullptr);
}

}  // namespace
}  // namespace rododez::account::testing
