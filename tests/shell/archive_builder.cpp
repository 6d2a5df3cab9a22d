/*
 * Writes ZIP archives byte by byte and encrypts them, as input for the archive reader under test.
 * The list form of makeZip passes over the entries once and fills two buffers, one with local
 * headers and data, one with the central directory, which goes behind the first and records where
 * each entry starts. The map form converts to a list and calls it, so both give the same layout.
 * The finished bytes can then go through encrypt, with a test's own key and IV or those of the
 * build, and filesBelow collects files from disk into a map that makeZip accepts.
 */
#include "shell/archive_builder.h"

#include <openssl/evp.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtEndian>
#include <array>
#include <memory>
#include <stdexcept>

#include "shell/core/services/internal/asset_key.h"

namespace rododez::shell::test {

namespace {

// The reflected CRC-32 that ZIP uses, with one table lookup per byte. The table is built at the
// first call and kept. Empty data gives 0, because the start value and the final XOR cancel out.
quint32 crc32(const QByteArray& data) {
  static const std::array<quint32, 256> table = [] {
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
      quint32 c = i;
      for (int k = 0; k < 8; ++k) {
        c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
      }
      t[i] = c;
    }
    return t;
  }();
  quint32 crc = 0xFFFFFFFFU;
  for (const char byte : data) {
    crc = table[(crc ^ static_cast<quint8>(byte)) & 0xFFU] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFU;
}

// Keeps only the low 16 bits: 0x12345 is written as the bytes 45 23.
void put16(QByteArray& out, quint32 value) {
  char bytes[2];
  qToLittleEndian(static_cast<quint16>(value), bytes);
  out.append(bytes, 2);
}

void put32(QByteArray& out, quint32 value) {
  char bytes[4];
  qToLittleEndian(value, bytes);
  out.append(bytes, 4);
}

constexpr quint32 kDosDate1980 = 0x21;  // 1980-01-01
constexpr quint32 kUtf8NameFlag = 0x0800;
constexpr quint32 kDosFolderAttribute = 0x10;
constexpr quint32 kUnixFolderMode = 040755;
constexpr quint32 kUnixFileMode = 0100644;

}  // namespace

QByteArray makeZip(const QList<ZipEntry>& entries) {
  QByteArray out;
  QByteArray directory;
  for (const ZipEntry& entry : entries) {
    const QByteArray name = entry.name.toUtf8();
    const QByteArray& data = entry.content;
    // XOR with a constant other than zero changes the checksum whatever the content is.
    const quint32 crc = crc32(data) ^ (entry.wrongCrc ? 0x5A5A5A5AU : 0U);
    // Taken before the header is appended, so it is the header's own position, which the directory
    // entry stores below.
    const auto offset = static_cast<quint32>(out.size());
    const auto size = static_cast<quint32>(data.size());
    const quint32 claimed = entry.claimedSize.value_or(size);
    const auto nameLength = static_cast<quint32>(name.size());

    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, kUtf8NameFlag);
    put16(out, 0);  // stored
    put16(out, 0);
    put16(out, kDosDate1980);
    put32(out, crc);
    // The stored size stays true even when the claimed size after it does not, so the end of the
    // data can still be found.
    put32(out, size);
    put32(out, claimed);
    put16(out, nameLength);
    put16(out, 0);
    out.append(name);
    out.append(data);

    quint32 attributes = entry.folder ? kDosFolderAttribute : 0U;
    if (entry.madeOnUnix) {
      // Unix modes sit in the upper half of the field: 0100644 is 0x81A4 and becomes 0x81A40000.
      // This replaces the DOS folder bit, so for such entries the mode alone marks a folder.
      attributes = (entry.folder ? kUnixFolderMode : kUnixFileMode) << 16;
    }
    put32(directory, 0x02014b50);
    // The high byte names the system that made the entry, 3 for Unix, and the low byte is version
    // 2.0 of the format, so a Unix entry gets 0x0314.
    put16(directory, (entry.madeOnUnix ? 3U << 8 : 0U) | 20U);
    put16(directory, 20);
    put16(directory, kUtf8NameFlag);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, kDosDate1980);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, claimed);
    put16(directory, nameLength);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, attributes);
    put32(directory, offset);
    directory.append(name);
  }
  // Must be read before the directory is appended, since the end record needs the position where
  // the directory starts.
  const auto directoryOffset = static_cast<quint32>(out.size());
  out.append(directory);
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<quint32>(entries.size()));
  put16(out, static_cast<quint32>(entries.size()));
  put32(out, static_cast<quint32>(directory.size()));
  put32(out, directoryOffset);
  put16(out, 0);
  return out;
}

QByteArray makeZip(const QMap<QString, QByteArray>& files) {
  QList<ZipEntry> entries;
  for (auto it = files.begin(); it != files.end(); ++it) {
    entries.append(ZipEntry{it.key(), it.value()});
  }
  return makeZip(entries);
}

QByteArray encrypt(const QByteArray& plain, const QByteArray& key, const QByteArray& iv) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  // CBC padding adds 1 to 16 bytes, so one extra block is always enough: 32 bytes become 48. The
  // surplus is cut off at the end.
  QByteArray out(plain.size() + 16, Qt::Uninitialized);
  auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
  int written = 0;
  int finalWritten = 0;
  // OpenSSL reads 16 bytes through each of the two pointers, so the key and the IV must be that
  // long.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                         reinterpret_cast<const unsigned char*>(key.constData()),
                         reinterpret_cast<const unsigned char*>(iv.constData())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), outBytes, &written,
                        reinterpret_cast<const unsigned char*>(plain.constData()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), outBytes + written, &finalWritten) != 1) {
    throw std::runtime_error("encryption failed");
  }
  out.resize(written + finalWritten);
  return out;
}

QByteArray buildKey() { return internal::assetArchiveKey(); }

QByteArray buildIv() { return internal::assetArchiveIv(); }

QMap<QString, QByteArray> filesBelow(const QString& dir, const QString& prefix) {
  QMap<QString, QByteArray> files;
  QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      throw std::runtime_error("cannot read " + path.toStdString());
    }
    files.insert(prefix + QLatin1Char('/') + QDir(dir).relativeFilePath(path), file.readAll());
  }
  return files;
}

}  // namespace rododez::shell::test
