#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdio>

namespace rododez::testing {

// Sets what every test program depends on, before its application object exists: the offscreen
// platform (test discovery runs the programs at build time, without the environment CTest sets)
// and the system language. The program shows the language the system prefers when it supports
// it, so a French or Italian system would change the texts the tests expect; under the neutral C
// locale it shows the configured default language, which is what the tests are written for.
inline void prepareTestProcess() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("LC_ALL", "C.UTF-8");
  qputenv("LANG", "C.UTF-8");
  qunsetenv("LANGUAGE");
  qunsetenv("LC_MESSAGES");
}

// The test program's own temporary folder, made under the one it was given (TMPDIR, else the
// system's) and handed on through TMPDIR, so that QDir::tempPath() and every process the tests
// start keep their temporary files in it, and removed with everything in it when the program ends.
// What the program under test leaves in the temporary folder by design (the folder a started
// installer runs from, kept a day) and what a test forgets never reaches the machine's temporary
// folder. Made in main() after prepareTestProcess() and before the application object, so that it
// goes after everything that may still write there. Its name is short: the paths below it include
// the control socket's, which may be 107 bytes long at most.
class OwnTemporaryFolder {
 public:
  OwnTemporaryFolder()
      : folder_(QDir(QDir::tempPath()).filePath(QStringLiteral("rododez-XXXXXX"))) {
    if (folder_.isValid()) {
      qputenv("TMPDIR", QFile::encodeName(folder_.path()));
    } else {
      std::fputs(
          "The test program's own temporary folder cannot be made: its temporary files go "
          "to the one it was given\n",
          stderr);
    }
  }
  ~OwnTemporaryFolder() {
    if (folder_.isValid() && !folder_.remove()) {
      std::fprintf(stderr, "The test program's temporary folder %s cannot be removed whole\n",
                   qPrintable(folder_.path()));
    }
  }
  OwnTemporaryFolder(const OwnTemporaryFolder&) = delete;
  OwnTemporaryFolder& operator=(const OwnTemporaryFolder&) = delete;

 private:
  QTemporaryDir folder_;
};

}  // namespace rododez::testing
