#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <expected>
#include <memory>

#include "shell/core/services/asset_error.h"

namespace rododez::shell {

// Reader of the encrypted asset archive: the whole file is AES-128-CBC ciphertext with PKCS7
// padding (no header, no IV of its own) over a ZIP archive, which stays in memory. Files are found
// by their exact path; "\" in entry paths counts as "/"; folder entries are skipped; with two
// entries of one path the first wins. Each entry is decompressed at its first read.
class Bundler {
 public:
  static constexpr qsizetype kKeyLength = 16;
  static constexpr qsizetype kIvLength = 16;
  // The largest archive file and the largest entry (decompressed) the reader takes. The packaged
  // archive holds configuration files, certificates and images of some kilobytes each; anything
  // near these sizes is not an archive of this program, and is refused before it is read, so a
  // replaced or damaged file cannot take the memory and time of reading it whole.
  static constexpr qint64 kMaxArchiveBytes = qint64{64} * 1024 * 1024;
  static constexpr qint64 kMaxEntryBytes = qint64{16} * 1024 * 1024;

  // Decrypts and opens an archive with the given key bytes and IV.
  static std::expected<std::shared_ptr<Bundler>, AssetError> open(QByteArrayView encrypted,
                                                                  QByteArrayView key,
                                                                  QByteArrayView iv);

  // Opens the archive with the key and IV of the build and makes it the process-wide reader.
  static std::expected<void, AssetError> initFromByteData(QByteArrayView bytes);

  // The process-wide reader, or null before initFromByteData succeeded.
  static std::shared_ptr<Bundler> instance();

  // The bytes of the file entry at `path`. The synchronous read also keeps what it found in the
  // content cache, which serves both reads afterwards (images are asked for on every repaint).
  std::expected<QByteArray, AssetError> readAssetBytes(const QString& path) const;
  std::expected<QByteArray, AssetError> readAssetBytesSync(const QString& path) const;

  ~Bundler();
  Bundler(const Bundler&) = delete;
  Bundler& operator=(const Bundler&) = delete;

 private:
  struct Archive;
  explicit Bundler(std::unique_ptr<Archive> archive);
  std::expected<QByteArray, AssetError> read(const QString& path, bool keepInCache) const;

  std::unique_ptr<Archive> archive_;
};

}  // namespace rododez::shell
