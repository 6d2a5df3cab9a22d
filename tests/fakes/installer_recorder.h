#pragma once
// An update installer for whole-program tests: the download is the program's own, but starting
// the installer and ending the process are recorded instead, the exit's delay on a clock of the
// test's own. With `startForReal` the recorded installer is then started by the program's own
// launcher, which answers for the start.

#include "account/features/update/services/installer_launcher.h"
#include "account/features/update/state_management/update_bloc.h"
#include "platform/clock.h"
#include "shell/core/di/set_up_locator.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace rododez::testing {

struct InstallerRecorder {
  // The installers started, as read when they were.
  std::vector<QByteArray> launched;
  // The process ends asked for, by exit code.
  std::vector<int> exits;
  platform::ManualClock exitClock;
  // Starts each recorded installer with the program's own launcher (set before the program
  // starts).
  bool startForReal = false;

  // Registers the recording installer after the modules' use cases in `hooks`; `adjust` changes
  // it first (the download's trust, say). The recorder must outlive the program.
  void addTo(shell::LocatorHooks& hooks,
             std::function<void(account::UpdateBloc::Installer&)> adjust = {}) {
    hooks.registerUseCases = [this, adjust = std::move(adjust), modules = hooks.registerUseCases](
                                 framework::ServiceRegistry& registry, const QString& backend) {
      modules(registry, backend);
      auto installer = std::make_shared<account::UpdateBloc::Installer>();
      installer->launcher = [this, real = account::defaultInstallerLauncher()](
                                const QString& program, const QStringList& arguments) {
        QFile file(program);
        launched.push_back(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        return !startForReal || real(program, arguments);
      };
      installer->exitProcess = [this](int code) { exits.push_back(code); };
      installer->clock = &exitClock;
      if (adjust) adjust(*installer);
      registry.registerSingleton<account::UpdateBloc::Installer>(installer);
    };
  }
};

}  // namespace rododez::testing
