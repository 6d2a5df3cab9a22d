// The utilities of the update prompt: runtime error texts, the deadline line, application names,
// Windows command lines as data, the digest, the guarded unpacking of installer archives and the
// sweep of the download folders earlier runs left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "account/features/update/services/file_digest.h"
#include "account/features/update/services/installer_files.h"
#include "account/features/update/state_management/update_state.h"
#include "account/utils/date_time_formater_util.h"
#include "account/utils/error_message_provider.h"
#include "l10n/generated/l10n.h"
#include "l10n/message_format.h"
#include "zip_builder.h"

namespace rododez::account {
namespace {

// Switches the global language for one scope. The destructor goes back to German, the language
// main() loads, and not to whatever was loaded before, so a guard nested in another one leaves
// German behind.
class LanguageGuard {
 public:
  explicit LanguageGuard(const char* language) {
    l10n::S::load(l10n::AppLocale(QString::fromLatin1(language)));
  }
  ~LanguageGuard() { l10n::S::load(l10n::AppLocale(QStringLiteral("de"))); }
};

// The expected texts come from the same localized strings the provider should use, and one literal
// German sentence below pins the wording itself. The codes 500000028 and 500000032 sit just
// outside the run 500000029 to 500000031 and must give no text, as must 201000257 just past the
// connection codes.
TEST(ErrorMessageProvider, TextsOfTheRuntimeErrorCodes) {
  LanguageGuard german("de");
  const l10n::S& s = l10n::S::current();
  struct Row {
    qint64 code;
    std::optional<QString> text;
  };
  const Row rows[] = {
      {500000029, s.errorRuntimeEventMessages_errorRuntimeCertificateLocked()},
      {500000030, s.errorRuntimeEventMessages_errorRuntimeDeviceLocked()},
      {500000031, s.errorRuntimeEventMessages_errorRuntimeUserLocked()},
      {201000254, s.loginError_errorConnectionNotEstablished()},
      {201000255, s.loginError_errorConnectionNotEstablished()},
      {201000256, s.loginError_errorConnectionNotEstablished()},
      {601000254, s.loginError_errorConnectionNotEstablished()},
      {601000255, s.loginError_errorConnectionNotEstablished()},
      {601000256, s.loginError_errorConnectionNotEstablished()},
      {500000028, std::nullopt},
      {500000032, std::nullopt},
      {201000257, std::nullopt},
      {123, std::nullopt},
      {0, std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ErrorMessageProvider::getErrorMessageByErrorCode(row.code), row.text) << row.code;
  }
  EXPECT_EQ(*ErrorMessageProvider::getErrorMessageByErrorCode(500000030),
            QStringLiteral("Das Gerät ist gesperrt. Bitte wenden Sie sich an den Support."));
  // List equality includes the order, so 255 has to come before 254 and 256 in both groups.
  EXPECT_EQ(ErrorMessageProvider::connectionErrorCode(),
            (QList<qint64>{201000255, 201000254, 201000256, 601000255, 601000254, 601000256}));
}

// The fixed clock makes the result predictable: 31 December 2030, 15:30, plus 86400 seconds is 1
// January 2031, 15:30, so day, month and year roll over together.
TEST(DateTimeFormaterUtil, DeadlineIsTheTextAndTomorrowsShortDateWithoutCommas) {
  const QDateTime now(QDate(2030, 12, 31), QTime(15, 30));
  struct Row {
    const char* language;
    QString content;
  };
  // The English row expects the message key itself as its text.
  const Row rows[] = {
      {"de", QStringLiteral("Sie können die App verwenden bis.")},
      {"en", QStringLiteral("update_available_content")},
      {"fr", QStringLiteral("Vous pouvez utiliser l'application jusqu'à")},
      {"it", QStringLiteral("È possibile utilizzare l'applicazione fino a")},
  };
  for (const Row& row : rows) {
    LanguageGuard language(row.language);
    const QString line = DateTimeFormaterUtil::getExpiration(86400, now);
    // Formatted while the row's guard is alive, so the expected date follows the same language as
    // the line under test.
    const QString date = l10n::formatDateYMd(QDate(2031, 1, 1));
    EXPECT_EQ(line, row.content + QLatin1Char(' ') + date) << row.language;
    EXPECT_FALSE(line.contains(QLatin1Char(','))) << row.language;
    EXPECT_TRUE(line.endsWith(QStringLiteral("2031"))) << line.toStdString();
  }
  LanguageGuard german("de");
  // No time left: today's date.
  EXPECT_TRUE(DateTimeFormaterUtil::getExpiration(0, now).endsWith(
      l10n::formatDateYMd(QDate(2030, 12, 31))));
}

TEST(InstallerFiles, ApplicationNameAndKindFromTheDownloadAddress) {
  struct Row {
    const char* url;
    const char* appName;
    bool archive;
    const char* fileName;
  };
  // The first row has a slash and a .zip inside the query, and neither may count. In file.zip.zip
  // both endings are replaced, giving file.exe.exe. %20 becomes a blank while %2B stays encoded,
  // and an address without a path segment gives an empty name.
  const Row rows[] = {
      {"https://cdn.example/dl/App%20Setup.zip?token=a/b.zip", "App Setup.exe", false,
       "windows.exe"},
      {"https://cdn.example/a/b/Rododez.exe", "Rododez.exe", false, "windows.exe"},
      {"https://cdn.example/KX19Q-Installer.zip", "KX19Q-Installer.exe", true, "windows.zip"},
      {"https://cdn.example/v2/rododez_kx19q_3.2.zip?x=1", "rododez_kx19q_3.2.exe", true,
       "windows.zip"},
      {"https://cdn.example/installer.zip", "installer.exe", false, "windows.exe"},
      {"https://cdn.example/dl/file.zip.zip", "file.exe.exe", false, "windows.exe"},
      {"https://cdn.example/My%2BApp%20%20x.exe", "My%2BApp  x.exe", false, "windows.exe"},
      {"https://cdn.example/?a=/b.zip", "", false, "windows.exe"},
  };
  for (const Row& row : rows) {
    const QString name = getAppName(QString::fromLatin1(row.url));
    EXPECT_EQ(name, QString::fromLatin1(row.appName)) << row.url;
    EXPECT_EQ(isArchiveInstaller(name), row.archive) << row.url;
    EXPECT_EQ(installerFileName(name), QString::fromLatin1(row.fileName)) << row.url;
  }
}

// Two dots are refused as a whole name or as a path step, but a..b.exe is an ordinary name.
// C:x.exe has no separator and is still refused, because on Windows it names a file relative to a
// drive.
TEST(InstallerFiles, OnlyPlainNamesNameAFileOfOurs) {
  for (const char* good : {"Setup.exe", "App Setup.exe", "a..b.exe", ".hidden"}) {
    EXPECT_TRUE(isPlainFileName(QString::fromLatin1(good))) << good;
  }
  for (const char* bad : {"", ".", "..", "../x.exe", "a/b.exe", "a\\b.exe", "C:x.exe", "a\nb"}) {
    EXPECT_FALSE(isPlainFileName(QString::fromLatin1(bad))) << bad;
  }
}

TEST(WindowsCommandLines, ArgumentsAreQuotedByTheCRunTimeRules) {
  struct Row {
    const char* argument;
    const char* quoted;
  };
  const Row rows[] = {
      {"", R"("")"},
      {"plain", "plain"},
      {R"(C:\no\blanks\)", R"(C:\no\blanks\)"},
      {"a b", R"("a b")"},
      {"a\tb", "\"a\tb\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\with blank\)", R"("C:\with blank\\")"},
      {R"(x\"y)", R"("x\\\"y")"},
      {R"(a&b|c^d)", R"(a&b|c^d)"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(quoteWindowsArgument(QString::fromLatin1(row.argument)),
              QString::fromLatin1(row.quoted))
        << row.argument;
  }
}

TEST(WindowsCommandLines, ArchiveStartWithATrickyApplicationName) {
  const QString temp = QStringLiteral(R"(C:\Users\Ann Lee\AppData\Local\Temp)");
  const QString target = temp + QStringLiteral(R"(\updater\windows.zip)");
  const QString appName =
      getAppName(QStringLiteral("https://cdn.example/kx19q%20x%22%20&%20calc.zip"));
  // %20 turns into a blank but %22 stays encoded, so a name taken from an address does not gain a
  // quote this way. The call below passes a name with a real quote by hand to show what the line
  // would look like.
  ASSERT_EQ(appName, QStringLiteral(R"(kx19q x%22 & calc.exe)"));
  const auto lines =
      windowsInstallerCommandLines(true, target, temp, QStringLiteral(R"(kx19q x" & calc.exe)"));
  // An archive takes two lines, one to unpack into the extracted folder and one to start the
  // program found there.
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].text(),
            QStringLiteral(
                R"(cmd.exe /c "powershell -command" Expand-Archive -Path )"
                R"("C:\Users\Ann Lee\AppData\Local\Temp\updater\windows.zip" -DestinationPath )"
                R"("C:\Users\Ann Lee\AppData\Local\Temp\extracted")"));
  // The name's quote closes the quoting as the command interpreter reads it, so "& calc.exe"
  // would run as a command of its own: why no such line is ever handed to a shell.
  EXPECT_EQ(lines[1].text(),
            QStringLiteral(
                R"(cmd.exe /c powershell start )"
                R"("\"C:\Users\Ann Lee\AppData\Local\Temp\extracted\kx19q x\" & calc.exe\"")"));
  // The words are cmd.exe, /c, powershell, start and the path. The path word carries its own
  // quotes, which text() then escapes.
  EXPECT_EQ(lines[1].words.size(), 5);

  const auto executable =
      windowsInstallerCommandLines(false, temp + QStringLiteral(R"(\updater\windows.exe)"), temp,
                                   QStringLiteral("App Setup.exe"));
  ASSERT_EQ(executable.size(), 1U);
  // Compares words before they are joined, so the quotes around the path belong to the word and
  // are not escaped.
  EXPECT_EQ(executable[0].words,
            (QStringList{
                QStringLiteral("cmd.exe"), QStringLiteral("/c"), QStringLiteral("start"),
                QStringLiteral(R"("C:\Users\Ann Lee\AppData\Local\Temp\updater\windows.exe")")}));
}

TEST(FileDigest, Sha256OfFilesAndTheComparison) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The file closes when the lambda returns, so the bytes are flushed before the digest is read
  // from the returned path.
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  };
  const QByteArray abc =
      QByteArray::fromHex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(getFileSha256(write("abc", "abc")), abc);
  EXPECT_EQ(
      getFileSha256(write("empty", "")),
      QByteArray::fromHex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
  // Larger than one read chunk: the chunks add up to the digest of the whole.
  const QByteArray big(3 * (1 << 20) + 17, 'x');
  // The size is 3145745 bytes, an odd number, so a power-of-two chunk size leaves a short last
  // read that must be hashed at its true length.
  EXPECT_EQ(getFileSha256(write("big", big)),
            QCryptographicHash::hash(big, QCryptographicHash::Sha256));
  // A file that cannot be read gives no digest at all, unlike the empty file above, which has a
  // valid one.
  EXPECT_EQ(getFileSha256(dir.filePath("missing")), std::nullopt);

  QByteArray oneOff = abc;
  // Flips the lowest bit of the last byte, 0xad to 0xac, so a comparison that stops early would
  // miss it.
  oneOff[31] = static_cast<char>(oneOff[31] ^ 1);
  struct Row {
    QByteArray computed, expected;
    bool match;
  };
  // Equality is not enough: pairs of 0, 31 and 33 equal bytes are refused, as a SHA-256 digest has
  // 32. Two absent digests therefore do not pass as a match.
  const Row rows[] = {{abc, abc, true},
                      {abc, oneOff, false},
                      {abc, abc.left(31), false},
                      {abc.left(31), abc.left(31), false},
                      {{}, {}, false},
                      {abc + "x", abc + "x", false}};
  for (const Row& row : rows) {
    EXPECT_EQ(sha256DigestsMatch(row.computed, row.expected), row.match)
        << row.computed.toHex().toStdString() << " / " << row.expected.toHex().toStdString();
  }
}

TEST(ZipExtraction, UnpacksPlainArchivesAndRefusesEntriesThatLeaveTheFolder) {
  using testing::ZipEntry;
  struct Row {
    const char* label;
    std::vector<ZipEntry> entries;
    bool accepted;
  };
  // Zeros pack to almost nothing: a small download may unpack to far more than it is.
  constexpr qint64 kCap = 1 << 20;
  // Half is 524288 bytes. Two halves make exactly 1048576, which is allowed; one byte more in the
  // second entry makes 1048577 and is refused, though neither entry is over the cap alone.
  const QByteArray half(kCap / 2, '\0');
  // The third value of an entry marks it as a symbolic link. In the row with the same path twice,
  // ./Setup.exe and Setup.exe differ as text but name one file.
  const Row rows[] = {
      {"plain", {{"Setup.exe", "MZ-program"}, {"data/", ""}, {"data/readme.txt", "hello"}}, true},
      {"dot steps stay inside", {{"./a/./Setup.exe", "MZ"}}, true},
      {"parent step", {{"../evil.exe", "MZ"}}, false},
      {"parent step inside", {{"ok.txt", "x"}, {"a/../../evil.exe", "MZ"}}, false},
      {"backslash parent step", {{"..\\evil.exe", "MZ"}}, false},
      {"absolute", {{"/tmp/evil.exe", "MZ"}}, false},
      {"backslash absolute", {{"\\evil.exe", "MZ"}}, false},
      {"drive", {{"C:/Windows/evil.exe", "MZ"}}, false},
      {"link", {{"Setup.exe", "/etc/passwd", true}}, false},
      {"same path twice", {{"Setup.exe", "one"}, {"./Setup.exe", "two"}}, false},
      {"unpacking to the cap", {{"Setup.exe", half}, {"data.bin", half}}, true},
      {"unpacking past the cap", {{"Setup.exe", half}, {"data.bin", half + "x"}}, false},
      {"one entry past the cap", {{"Setup.exe", QByteArray(kCap + 1, '\0')}}, false},
  };
  for (const Row& row : rows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString archive = dir.filePath("installer.zip");
    ASSERT_TRUE(testing::writeZip(archive, row.entries)) << row.label;
    // The destination is one level below dir, so ../evil.exe, and a/../../evil.exe likewise, would
    // land at dir/evil.exe, which is where the check below looks.
    const QString destination = dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(destination));
    // A returned text is the reason for the refusal; nullopt means the archive was unpacked.
    const std::optional<QString> refusal = extractZipArchive(archive, destination, kCap);
    EXPECT_EQ(!refusal.has_value(), row.accepted)
        << row.label << ": " << refusal.value_or("").toStdString();
    // The row with ok.txt ahead of its bad entry matters here: the folder stays empty just when
    // the entries are checked before the first one is written.
    if (!row.accepted) {
      // Refused before anything was written, inside the folder or beside it.
      EXPECT_TRUE(QDir(destination).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
          << row.label;
      EXPECT_FALSE(QFile::exists(dir.filePath("evil.exe"))) << row.label;
    }
  }

  // The table checks acceptance alone, so this part reads the contents back. This archive has no
  // entry for data/ itself, so the extraction has to create that folder.
  QTemporaryDir dir;
  const QString archive = dir.filePath("installer.zip");
  ASSERT_TRUE(
      testing::writeZip(archive, {{"Setup.exe", "MZ-program"}, {"data/readme.txt", "hello"}}));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
  ASSERT_EQ(extractZipArchive(archive, dir.filePath("out"), kCap), std::nullopt);
  QFile program(dir.filePath("out/Setup.exe"));
  ASSERT_TRUE(program.open(QIODevice::ReadOnly));
  EXPECT_EQ(program.readAll(), "MZ-program");
  QFile readme(dir.filePath("out/data/readme.txt"));
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
  EXPECT_EQ(readme.readAll(), "hello");

  // Not an archive at all.
  QFile junk(dir.filePath("junk.zip"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("this is not a zip");
  junk.close();
  EXPECT_NE(extractZipArchive(junk.fileName(), dir.filePath("out"), kCap), std::nullopt);
}

// Another program of the same user swaps a folder the sweep is looking at for a link to files of
// its own, at the moment the sweep opens it: whether the swapped folder is one of ours or a folder
// inside it, what the link points at stays whole. The folder is large, so that the swap lands
// while the sweep still works in it.
TEST(InstallerFiles, TheSweepNeverEntersALinkPutInAFoldersPlace) {
  // Each round fills a folder, waits for the sweep to open it, and trades it for a link to
  // elsewhere from a second thread. The files in elsewhere must survive whether or not the trade
  // came in time.
  constexpr int kEntries = 1000;
  const auto write = [](const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  };
  // As itself, never through a link: two days old, well past the sweep's age.
  const auto makeOld = [](const QString& path) {
    const timespec then{::time(nullptr) - 2 * 24 * 3600, 0};
    const timespec times[2] = {then, then};
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  struct Case {
    const char* label;
    const char* swapped;  // relative to the download folder
  };
  for (const Case& swapCase :
       {Case{"the download folder", ""}, Case{"a folder inside it", "lib"}}) {
    SCOPED_TRACE(swapCase.label);
    // Counts the rounds in which the swap succeeded. The race is not certain to be won, so up to
    // ten rounds run, stopping after two successes.
    int landed = 0;
    for (int round = 0; round < 10 && landed < 2; ++round) {
      QTemporaryDir temp;
      QTemporaryDir elsewhere;
      ASSERT_TRUE(temp.isValid() && elsewhere.isValid());
      // The template gives the folder a name the sweep takes for one of its own.
      QTemporaryDir made(QDir(temp.path()).filePath(QLatin1String(kUpdateFolderTemplate)));
      ASSERT_TRUE(made.isValid());
      // By the end of a round this path may be a link or gone, so its destructor must not delete
      // through it; temp removes what is left.
      made.setAutoRemove(false);
      const QString folder = made.path();
      // An empty relative name gives the download folder itself.
      const QString swapped = QDir(folder).filePath(QLatin1String(swapCase.swapped));
      ASSERT_TRUE(QDir().mkpath(swapped));
      // The same names on both sides, all old, so that a look through the link sees nothing new.
      for (int i = 0; i < kEntries; ++i) {
        const QString name = QStringLiteral("f%1").arg(i);
        write(QDir(swapped).filePath(name));
        write(elsewhere.filePath(name));
        makeOld(QDir(swapped).filePath(name));
        makeOld(elsewhere.filePath(name));
      }
      // Set after the files are made, because adding an entry renews a folder's modification time
      // and would make it look recent.
      makeOld(swapped);
      makeOld(folder);

      const int opened = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
      ASSERT_GE(opened, 0);
      // The watch also reports files opened inside the folder, so it is added after the files are
      // written; otherwise the test's own writes would trigger the swap.
      ASSERT_GE(
          ::inotify_add_watch(opened, QFile::encodeName(swapped).constData(), IN_OPEN | IN_ONLYDIR),
          0);
      // Wakes the swapper if the sweep ends without opening the folder, which would otherwise
      // leave it waiting out the 30 seconds.
      const int sweepEnded = ::eventfd(0, EFD_CLOEXEC);
      ASSERT_GE(sweepEnded, 0);
      // The link waits beside; the swap trades the two names in one step, so that nothing ever
      // finds the folder's name missing.
      const QByteArray link = QFile::encodeName(temp.filePath(QStringLiteral("link")));
      // The link lies in temp, next to the folder, because a rename cannot cross file systems.
      ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(), link.constData()), 0);
      std::atomic<bool> didSwap{false};
      std::thread swapper([&] {
        pollfd waits[2] = {{opened, POLLIN, 0}, {sweepEnded, POLLIN, 0}};
        if (::poll(waits, 2, 30000) <= 0 || (waits[0].revents & POLLIN) == 0) return;
        // The exchange needs both names to exist, so a swap that comes after the sweep has removed
        // the folder fails and is not counted.
        didSwap = ::renameat2(AT_FDCWD, QFile::encodeName(swapped).constData(), AT_FDCWD,
                              link.constData(), RENAME_EXCHANGE) == 0;
      });
      removeStaleUpdateFolders(temp.path(), {});
      const std::uint64_t one = 1;
      // An EXPECT and not an ASSERT, as returning here would destroy a thread not yet joined and
      // end the program.
      EXPECT_EQ(::write(sweepEnded, &one, sizeof one), static_cast<ssize_t>(sizeof one));
      // Joined before the descriptors close and before didSwap is read, since the thread uses
      // both.
      swapper.join();
      ::close(sweepEnded);
      ::close(opened);
      if (didSwap) ++landed;

      int missing = 0;
      for (int i = 0; i < kEntries; ++i) {
        if (!QFileInfo::exists(elsewhere.filePath(QStringLiteral("f%1").arg(i)))) ++missing;
      }
      // Checked in rounds without a swap too, where the files in elsewhere must be untouched as
      // well.
      ASSERT_EQ(missing, 0) << "round " << round;
    }
    // The swap came while the sweep was at work at least once.
    EXPECT_GE(landed, 1);
  }
}

// Goes from an empty state to a filled one and back to empty arguments, to show which fields a
// copy replaces and which it carries over.
TEST(UpdateState, CoppyWithTakesTheValuesAsGivenButKeepsTheAddressWhenNoneIsGiven) {
  const UpdateState initial;
  // These tests ask whether a value is present, so updateNecessary holding false would count as
  // set.
  EXPECT_FALSE(initial.downloadUrl || initial.progress || initial.updateNecessary ||
               initial.userIdModel || initial.onClose);
  int closed = 0;
  auto progress = std::make_shared<platform::Broadcast<double>>();
  const UpdateState first = initial.coppyWith(
      [&](bool) { ++closed; }, bridge::UserIdModel{QStringLiteral("u1"), QStringLiteral("t1")},
      progress, true, QStringLiteral("https://a.example/x.exe"));
  EXPECT_EQ(first.downloadUrl, QStringLiteral("https://a.example/x.exe"));
  EXPECT_EQ(first.progress, progress);
  EXPECT_EQ(first.updateNecessary, true);
  EXPECT_EQ(first.userIdModel, (bridge::UserIdModel{QStringLiteral("u1"), QStringLiteral("t1")}));
  // Calling the stored function shows that the copy carries a working callback and not just a
  // non-empty one.
  first.onClose(true);
  EXPECT_EQ(closed, 1);

  // Empty arguments clear the callback, user, progress and necessity, while a missing address
  // leaves the earlier one in place.
  const UpdateState second = first.coppyWith({}, std::nullopt, nullptr, std::nullopt, std::nullopt);
  EXPECT_EQ(second.downloadUrl, first.downloadUrl);  // kept
  EXPECT_FALSE(second.onClose || second.progress || second.updateNecessary || second.userIdModel);
  // Every state is new to the state machine, even an identical one.
  EXPECT_FALSE(first == first);
}

}  // namespace
}  // namespace rododez::account
