// What every test program's main() sets up for its process: here, that the program keeps its
// temporary files in a folder of its own, which goes when the program ends.
#include "fakes/test_process.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdio>

#include "fakes/event_loop.h"

namespace rododez::testing {
namespace {

constexpr auto kLeaver = "TestProcess.DISABLED_LeavesWhatAStartedInstallerLeaves";

// Run only by the test below, in a program of its own: leaves in the temporary folder what the
// program under test leaves there by design once it started an installer (its folder, kept a day,
// with the installer in it), and says where that temporary folder was.
TEST(TestProcess, DISABLED_LeavesWhatAStartedInstallerLeaves) {
  QTemporaryDir kept(QDir(QDir::tempPath()).filePath(QStringLiteral("rododez-update-XXXXXX")));
  ASSERT_TRUE(kept.isValid());
  kept.setAutoRemove(false);
  QFile installer(kept.filePath(QStringLiteral("windows.exe")));
  ASSERT_TRUE(installer.open(QIODevice::WriteOnly));
  installer.write("MZ");
  std::printf("temporary folder: %s\n", qPrintable(QDir::tempPath()));
}

// The test program as CTest starts it, with the temporary folder the machine gives it: whatever a
// test leaves in its temporary folder lies in a folder of the program's own inside the given one,
// and nothing of it is left there once the program has ended.
TEST(TestProcess, ATestProgramLeavesNothingInTheTemporaryFolderItWasGiven) {
  QTemporaryDir given;
  ASSERT_TRUE(given.isValid());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TMPDIR"), given.path());
  for (const char* name :
       {"RODODEZ_TEST_SOURCES", "GTEST_FILTER", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"}) {
    environment.remove(QString::fromLatin1(name));
  }
  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=") + QString::fromLatin1(kLeaver)});
  ASSERT_TRUE(runUntil([&] { return program.state() == QProcess::NotRunning; }));
  const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
  ASSERT_EQ(program.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(program.exitCode(), 0) << output.toStdString();
  ASSERT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();

  const qsizetype at = output.indexOf(QLatin1String("temporary folder: "));
  ASSERT_GE(at, 0) << output.toStdString();
  const QString used =
      output.mid(at + qsizetype(sizeof "temporary folder: ") - 1).section(QLatin1Char('\n'), 0, 0);
  EXPECT_EQ(QFileInfo(used).absolutePath().toStdString(),
            QDir(given.path()).absolutePath().toStdString())
      << "the program's temporary folder was " << used.toStdString();
  EXPECT_EQ(QDir(given.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .join(QLatin1String(", "))
                .toStdString(),
            "");
}

}  // namespace
}  // namespace rododez::testing
