#pragma once

#include <QString>

namespace rododez::shell {

// Why the asset archive or one of its files could not be read.
struct AssetError {
  enum class Kind {
    ArchiveMissing,  // "assets/localize" cannot be read
    Decryption,      // wrong key or IV, or a damaged or cut-off archive (bad padding)
    NotZip,          // the plaintext is not a ZIP archive
    NoReader,        // a read before the archive was opened
    NotFound,        // no file entry with exactly that path
    Read,            // the entry cannot be decompressed
    Encoding,        // a text file that is not UTF-8
    TooLarge,        // the archive or an entry is larger than the reader takes
  };

  Kind kind = Kind::NotFound;
  QString message;
  QString path;

  friend bool operator==(const AssetError&, const AssetError&) = default;
};

}  // namespace rododez::shell
