#include "shell/core/services/bundler.h"

// The low-level block cipher interface is deprecated in favour of EVP; see decrypt() for why it
// is used here.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>
#include <openssl/crypto.h>
#include <zip.h>

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "shell/core/services/internal/asset_key.h"

namespace rododez::shell {

namespace {

constexpr quint32 kUnixFileTypeMask = 0xF000;
constexpr quint32 kUnixRegularFile = 0x8000;
constexpr zip_uint64_t kReadChunk = 64 * 1024;

std::expected<QByteArray, AssetError> decrypt(QByteArrayView encrypted, QByteArrayView key,
                                              QByteArrayView iv) {
  const AssetError undecryptable{
      AssetError::Kind::Decryption,
      QStringLiteral("The asset archive cannot be decrypted: wrong key or IV, or a damaged file"),
      {}};
  constexpr qsizetype kBlock = AES_BLOCK_SIZE;
  if (key.size() != Bundler::kKeyLength || iv.size() != Bundler::kIvLength || encrypted.isEmpty() ||
      encrypted.size() % kBlock != 0) {
    return std::unexpected(undecryptable);
  }
  // The block cipher itself, not the EVP interface: EVP would first set up OpenSSL's provider
  // tables for every algorithm (over a millisecond and some 2 MB that stay resident), all for one
  // small file read before the splash screen can be drawn. The key is the build's own, so
  // nothing here needs more than the plain cipher.
  AES_KEY schedule;
  if (AES_set_decrypt_key(reinterpret_cast<const unsigned char*>(key.data()), 128, &schedule) !=
      0) {
    return std::unexpected(undecryptable);
  }
  unsigned char chain[kBlock];
  std::memcpy(chain, iv.data(), kBlock);
  QByteArray plain(encrypted.size(), Qt::Uninitialized);
  AES_cbc_encrypt(reinterpret_cast<const unsigned char*>(encrypted.data()),
                  reinterpret_cast<unsigned char*>(plain.data()),
                  static_cast<std::size_t>(encrypted.size()), &schedule, chain, AES_DECRYPT);
  OPENSSL_cleanse(&schedule, sizeof schedule);
  // PKCS7: the last byte says how many bytes of padding, each of that value, end the plaintext.
  // A wrong key or IV, or a cut-off file, almost never leaves such an end.
  const auto padding = static_cast<unsigned char>(plain.back());
  if (padding == 0 || padding > kBlock) return std::unexpected(undecryptable);
  for (qsizetype i = plain.size() - padding; i < plain.size(); ++i) {
    if (static_cast<unsigned char>(plain.at(i)) != padding) return std::unexpected(undecryptable);
  }
  plain.resize(plain.size() - padding);
  return plain;
}

QString zipErrorText(zip_error_t* error) { return QString::fromUtf8(zip_error_strerror(error)); }

// A ZIP archive starts with its first entry's header, or with the end record when it is empty. A
// wrong IV garbles only the first block, which the end record and the central directory do not
// notice, so this is where it shows.
bool startsLikeZip(const QByteArray& plain) {
  return plain.startsWith(QByteArrayLiteral("PK\x03\x04")) ||
         plain.startsWith(QByteArrayLiteral("PK\x05\x06"));
}

// The archive's ZIP bytes, refused before decryption when the file is too large to be ours.
std::expected<QByteArray, AssetError> decryptedZip(QByteArrayView encrypted, QByteArrayView key,
                                                   QByteArrayView iv) {
  if (encrypted.size() > Bundler::kMaxArchiveBytes) {
    return std::unexpected(AssetError{
        AssetError::Kind::TooLarge,
        QStringLiteral("The asset archive is larger than %1 bytes").arg(Bundler::kMaxArchiveBytes),
        {}});
  }
  auto plain = decrypt(encrypted, key, iv);
  if (!plain) {
    return std::unexpected(plain.error());
  }

  if (!startsLikeZip(*plain)) {
    return std::unexpected(AssetError{
        AssetError::Kind::NotZip,
        QStringLiteral("The decrypted asset archive is not a ZIP archive (wrong key or IV?)"),
        {}});
  }
  return plain;
}

}  // namespace

struct Bundler::Archive {
  struct Entry {
    QString path;
    bool isFile = false;
    zip_uint64_t index = 0;
    std::optional<QByteArray> content;  // filled at the first read
  };

  QByteArray plain;  // the ZIP bytes; libzip reads from them for the reader's whole life
  zip_t* zip = nullptr;
  std::vector<Entry> entries;                   // in archive order
  QHash<QString, std::size_t> firstFileByPath;  // path -> first file entry with it
  QHash<QString, QByteArray> cache;
  QMutex mutex;

  // Opens `plain` as a ZIP archive.
  std::expected<void, AssetError> openZip();
  // Fills `entries` and `firstFileByPath` from the archive's directory.
  std::expected<void, AssetError> listEntries();

  ~Archive() {
    if (zip != nullptr) {
      zip_discard(zip);
    }
  }
};

namespace {

std::mutex& instanceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<Bundler>& instanceSlot() {
  static std::shared_ptr<Bundler> bundler;
  return bundler;
}

}  // namespace

Bundler::Bundler(std::unique_ptr<Archive> archive) : archive_(std::move(archive)) {}

Bundler::~Bundler() = default;

std::expected<std::shared_ptr<Bundler>, AssetError> Bundler::open(QByteArrayView encrypted,
                                                                  QByteArrayView key,
                                                                  QByteArrayView iv) {
  auto plain = decryptedZip(encrypted, key, iv);
  if (!plain) {
    return std::unexpected(plain.error());
  }
  auto archive = std::make_unique<Archive>();
  archive->plain = std::move(*plain);
  if (auto opened = archive->openZip(); !opened) {
    return std::unexpected(opened.error());
  }
  if (auto listed = archive->listEntries(); !listed) {
    return std::unexpected(listed.error());
  }
  return std::shared_ptr<Bundler>(new Bundler(std::move(archive)));
}

std::expected<void, AssetError> Bundler::Archive::openZip() {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(
      plain.constData(), static_cast<zip_uint64_t>(plain.size()), 0, &error);
  if (source != nullptr) {
    zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (zip == nullptr) {
      zip_source_free(source);
    }
  }
  if (zip == nullptr) {
    const AssetError notZip{AssetError::Kind::NotZip,
                            QStringLiteral("The decrypted asset archive is not a ZIP archive: %1")
                                .arg(zipErrorText(&error)),
                            {}};
    zip_error_fini(&error);
    return std::unexpected(notZip);
  }
  zip_error_fini(&error);
  return {};
}

std::expected<void, AssetError> Bundler::Archive::listEntries() {
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* rawName = zip_get_name(zip, index, ZIP_FL_ENC_GUESS);
    if (rawName == nullptr) {
      return std::unexpected(
          AssetError{AssetError::Kind::NotZip,
                     QStringLiteral("The asset archive has an unreadable entry name: %1")
                         .arg(QString::fromUtf8(zip_strerror(zip))),
                     {}});
    }
    Entry entry;
    entry.index = index;
    entry.path = QString::fromUtf8(rawName).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Folders end in "/"; entries made on Unix also say in their mode whether they are regular
    // files, which keeps folders and links out even without the trailing "/".
    entry.isFile = !entry.path.endsWith(QLatin1Char('/'));
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
      const quint32 fileType = (attributes >> 16) & kUnixFileTypeMask;
      entry.isFile = entry.isFile && (fileType == kUnixRegularFile || fileType == 0);
    }
    if (entry.isFile && !firstFileByPath.contains(entry.path)) {
      firstFileByPath.insert(entry.path, entries.size());
    }
    entries.push_back(std::move(entry));
  }
  return {};
}

std::expected<void, AssetError> Bundler::initFromByteData(QByteArrayView bytes) {
  const QByteArray key = internal::assetArchiveKey();
  const QByteArray iv = internal::assetArchiveIv();
  auto bundler = open(bytes, key, iv);
  if (!bundler) {
    return std::unexpected(bundler.error());
  }
  const std::lock_guard lock(instanceMutex());
  instanceSlot() = std::move(*bundler);
  return {};
}

std::shared_ptr<Bundler> Bundler::instance() {
  const std::lock_guard lock(instanceMutex());
  return instanceSlot();
}

std::expected<QByteArray, AssetError> Bundler::readAssetBytes(const QString& path) const {
  return read(path, false);
}

std::expected<QByteArray, AssetError> Bundler::readAssetBytesSync(const QString& path) const {
  return read(path, true);
}

std::expected<QByteArray, AssetError> Bundler::read(const QString& path, bool keepInCache) const {
  const QMutexLocker lock(&archive_->mutex);
  if (const auto cached = archive_->cache.constFind(path); cached != archive_->cache.cend()) {
    return *cached;
  }
  const auto found = archive_->firstFileByPath.constFind(path);
  if (found == archive_->firstFileByPath.cend()) {
    std::fprintf(stdout, "File not found: %s\n", path.toUtf8().constData());
    std::fflush(stdout);
    return std::unexpected(
        AssetError{AssetError::Kind::NotFound, QStringLiteral("Asset not found"), {}});
  }
  Archive::Entry& entry = archive_->entries[*found];
  if (!entry.content) {
    const auto failure = [&path](const char* reason) {
      return std::unexpected(
          AssetError{AssetError::Kind::Read,
                     QStringLiteral("Cannot read \"%1\" from the asset archive: %2")
                         .arg(path, QString::fromUtf8(reason)),
                     path});
    };
    const auto tooLarge = [&path] {
      return std::unexpected(
          AssetError{AssetError::Kind::TooLarge,
                     QStringLiteral("\"%1\" in the asset archive is larger than %2 bytes")
                         .arg(path)
                         .arg(kMaxEntryBytes),
                     path});
    };
    // The size the entry claims refuses it before anything is decompressed.
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_->zip, entry.index, 0, &stat) == 0 &&
        (stat.valid & ZIP_STAT_SIZE) != 0 &&
        stat.size > static_cast<zip_uint64_t>(kMaxEntryBytes)) {
      return tooLarge();
    }
    zip_file_t* file = zip_fopen_index(archive_->zip, entry.index, 0);
    if (file == nullptr) {
      return failure(zip_strerror(archive_->zip));
    }
    // Read in chunks instead of trusting the size the entry claims, and stop at the bound.
    QByteArray content;
    QByteArray chunk(static_cast<qsizetype>(kReadChunk), Qt::Uninitialized);
    zip_int64_t got = 0;
    while ((got = zip_fread(file, chunk.data(), kReadChunk)) > 0) {
      if (content.size() + got > kMaxEntryBytes) {
        zip_fclose(file);
        return tooLarge();
      }
      content.append(chunk.constData(), static_cast<qsizetype>(got));
    }
    if (got < 0) {
      const auto result = failure(zip_file_strerror(file));
      zip_fclose(file);
      return result;
    }
    // Closing reports a checksum mismatch found at the end of the data.
    if (const int code = zip_fclose(file); code != 0) {
      zip_error_t error;
      zip_error_init_with_code(&error, code);
      const auto result = failure(zip_error_strerror(&error));
      zip_error_fini(&error);
      return result;
    }
    entry.content = std::move(content);
  }
  if (keepInCache) {
    archive_->cache.insert(path, *entry.content);
  }
  return *entry.content;
}

}  // namespace rododez::shell
