/*
 * Wraps Qt's detached process start and event-loop exit as replaceable callables.
 */
#include "account/features/update/services/installer_launcher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace rododez::account {

InstallerLauncher defaultInstallerLauncher() {
  return [](const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments, QFileInfo(program).absolutePath());
  };
}

ProcessExit defaultProcessExit() {
  // exit() returns to its caller, so code after this call still runs.
  return [](int code) { QCoreApplication::exit(code); };
}

}  // namespace rododez::account
