// rododez_demo_trust: starts the demo program with the demo bank's certificate authority in the
// system's trust store as the program sees it (see trust_view.h).
//
//   rododez_demo_trust AUTHORITY_PEM FOLDER -- PROGRAM [ARGUMENTS...]
//
// FOLDER is made afresh for the copy of the system's certificates. When the view cannot be made
// (no user namespaces on this machine), the program starts all the same with the system's trust
// alone, and says what that means.

#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "trust_view.h"

namespace {

void note(const QString& text) {
  std::fputs(("rododez_demo_trust: " + text + "\n").toLocal8Bit().constData(), stderr);
}

std::expected<void, QString> trustAuthority(const QString& authorityPath, const QString& folder) {
  // First, while this process is still a single thread.
  if (auto entered = rododez::demo::enterOwnMountNamespace(); !entered) return entered;
  QFile authority(authorityPath);
  if (!authority.open(QIODevice::ReadOnly))
    return std::unexpected(QStringLiteral("cannot read ") + authorityPath);
  if (auto made = rododez::demo::makeTrustFolder(folder, authority.readAll()); !made) return made;
  return rododez::demo::showOverSystemCertificates(folder);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
    note(
        QStringLiteral("usage: rododez_demo_trust AUTHORITY_PEM FOLDER -- PROGRAM [ARGUMENTS...]"));
    return 2;
  }
  if (const auto trusted = trustAuthority(QFile::decodeName(argv[1]), QFile::decodeName(argv[2]));
      !trusted) {
    note(trusted.error());
    note(
        QStringLiteral("the program does not trust the demo bank: an update it announces is "
                       "offered, but its download ends in the update error."));
  }
  std::vector<char*> arguments(argv + 4, argv + argc);
  arguments.push_back(nullptr);
  ::execv(argv[4], arguments.data());
  note(QStringLiteral("cannot start ") + QFile::decodeName(argv[4]) + QStringLiteral(": ") +
       QString::fromLocal8Bit(std::strerror(errno)));
  return 127;
}
