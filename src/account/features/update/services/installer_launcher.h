#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace rododez::account {

// Starts a program by argument vector, detached from this process; true once it really started.
using InstallerLauncher = std::function<bool(const QString& program, const QStringList& arguments)>;
// Ends this process with an exit code.
using ProcessExit = std::function<void(int code)>;

// Starts the program with QProcess::startDetached, in the program's own folder; no shell between.
InstallerLauncher defaultInstallerLauncher();
// Leaves the application's event loop with the code, which ends the program.
ProcessExit defaultProcessExit();

}  // namespace rododez::account
