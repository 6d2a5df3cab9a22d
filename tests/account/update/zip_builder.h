#pragma once
// Builds ZIP archives for the tests with libzip, including entries a well-behaved packer never
// writes (".." steps, absolute names, links).

#include <QByteArray>
#include <QString>
#include <vector>

namespace rododez::account::testing {

struct ZipEntry {
  QString name;
  QByteArray content;
  bool link = false;  // a Unix symbolic link whose target is `content`
};

// Writes the archive to `path`; false when libzip refuses.
bool writeZip(const QString& path, const std::vector<ZipEntry>& entries);

}  // namespace rododez::account::testing
