#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// Builds asset archives for the tests without the program's own code: a small ZIP writer that can
// also write what ordinary tools refuse (two entries of one path, "\" separators, folder entries,
// wrong checksums), and AES-128-CBC encryption straight from OpenSSL.
namespace rododez::shell::test {

struct ZipEntry {
  QString name;
  QByteArray content;
  bool folder = false;      // a folder entry: name as given, marked as a folder
  bool madeOnUnix = false;  // made on Unix, with a file mode in its attributes
  bool wrongCrc = false;    // a stored checksum that does not match the content
  // The decompressed size the headers claim, when it is not the content's own.
  std::optional<quint32> claimedSize = std::nullopt;
};

// A ZIP archive with stored (uncompressed) entries in the given order.
QByteArray makeZip(const QList<ZipEntry>& entries);

// makeZip over a map of file path -> content.
QByteArray makeZip(const QMap<QString, QByteArray>& files);

QByteArray encrypt(const QByteArray& plain, const QByteArray& key, const QByteArray& iv);

// The key and IV of the build, with which the packaged archives are encrypted.
QByteArray buildKey();
QByteArray buildIv();

// Every file below `dir`, by its path relative to `dir` with `prefix` and "/" in front.
QMap<QString, QByteArray> filesBelow(const QString& dir, const QString& prefix);

}  // namespace rododez::shell::test
