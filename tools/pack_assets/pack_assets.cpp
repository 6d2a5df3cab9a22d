// pack_assets: builds the encrypted asset archive that the program opens at start-up.
//
//   pack_assets --key-file FILE --output FILE --add DIR PREFIX [--add DIR PREFIX ...]
//
// Every file below each DIR goes into one ZIP archive under PREFIX, "/" and its path relative to
// DIR (with "/" as separator). The ZIP is encrypted as a whole with AES-128-CBC and PKCS7 padding,
// with no header of its own. The key file holds two lines: the key's 16 bytes and the 16-byte IV,
// each as 32 hexadecimal digits. Neither value is ever printed.

#include <openssl/evp.h>
#include <zip.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <expected>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The AES block size, which is also the length of the AES-128 key and of the CBC IV, so this one
// constant serves the key file check and the padding room in encrypt().
constexpr int kBlockLength = 16;
// A fixed time stamp for every entry, so the same inputs always give the same archive.
constexpr time_t kEntryTime = 315532800;  // 1980-01-01, the first time a ZIP entry can carry

// Filled by parseArguments(), which hands it out only with both paths non-empty and at least one
// input. An empty archive prefix is allowed and puts the files at the archive's root.
struct Options {
  QString keyFile;
  QString output;
  std::vector<std::pair<QString, QString>> inputs;  // folder, archive prefix
};

struct Secret {
  QByteArray key;
  QByteArray iv;
  // QByteArray shares its data between copies, and fill() detaches first, so destroying one Secret
  // leaves the bytes held by another copy intact. readKeyFile() depends on this when it returns
  // its local.
  ~Secret() {
    key.fill('\0');
    iv.fill('\0');
  }
};

void fail(const QString& message) {
  std::fprintf(stderr, "pack_assets: %s\n", message.toLocal8Bit().constData());
}

// Each option consumes its values by advancing i inside the loop. A repeated --key-file or
// --output replaces the earlier value, while each --add appends another input.
std::expected<Options, QString> parseArguments(int argc, char** argv) {
  Options options;
  const QString usage =
      QStringLiteral("usage: pack_assets --key-file FILE --output FILE --add DIR PREFIX...");
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    // Number of arguments after this one. With argc 4 and "--add" at i = 1, left is 2, just enough
    // for DIR and PREFIX; with fewer, the option matches no branch and the usage text is returned
    // instead of reading past argv.
    const int left = argc - i - 1;
    if (arg == QLatin1String("--key-file") && left >= 1) {
      options.keyFile = QString::fromLocal8Bit(argv[++i]);
    } else if (arg == QLatin1String("--output") && left >= 1) {
      options.output = QString::fromLocal8Bit(argv[++i]);
    } else if (arg == QLatin1String("--add") && left >= 2) {
      const QString dir = QString::fromLocal8Bit(argv[++i]);
      const QString prefix = QString::fromLocal8Bit(argv[++i]);
      options.inputs.emplace_back(dir, prefix);
    } else {
      return std::unexpected(usage);
    }
  }
  if (options.keyFile.isEmpty() || options.output.isEmpty() || options.inputs.empty()) {
    return std::unexpected(usage);
  }
  return options;
}

std::expected<Secret, QString> readKeyFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return std::unexpected(QStringLiteral("cannot read the key file %1").arg(path));
  }
  // Only the first two lines are used, so a final newline or further lines do no harm. trimmed()
  // drops the carriage return of a file with Windows line ends.
  const QList<QByteArray> lines = file.readAll().split('\n');
  Secret secret;
  if (lines.size() >= 2) {
    secret.key = QByteArray::fromHex(lines[0].trimmed());
    secret.iv = QByteArray::fromHex(lines[1].trimmed());
  }
  // Also catches a file with fewer than two lines, since both arrays are then still empty. The
  // message names the path but never the contents.
  if (secret.key.size() != kBlockLength || secret.iv.size() != kBlockLength) {
    return std::unexpected(
        QStringLiteral("the key file %1 must hold the key and the IV as 32 hexadecimal digits each")
            .arg(path));
  }
  return secret;
}

// Archive path -> source file, sorted by archive path so the archive's order is stable.
std::expected<std::map<QString, QString>, QString> collectFiles(const Options& options) {
  std::map<QString, QString> files;
  for (const auto& [dirPath, prefix] : options.inputs) {
    const QDir dir(dirPath);
    // Checked up front because iterating over a missing folder would just yield no files, and a
    // mistyped DIR would go unnoticed.
    if (!dir.exists()) {
      return std::unexpected(QStringLiteral("no such folder: %1").arg(dirPath));
    }
    // Hidden files are packed too. Links to folders are not followed, as FollowSymlinks is not
    // set.
    QDirIterator it(dirPath, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString source = it.next();
      // With DIR "assets" and PREFIX "ui", the file assets/icons/a.png becomes "ui/icons/a.png".
      QString name = dir.relativeFilePath(source);
      if (!prefix.isEmpty()) {
        name = prefix + QLatin1Char('/') + name;
      }
      // emplace() leaves an existing entry alone, so on a clash pos still refers to the earlier
      // file and the message can name both. This happens when two inputs share a prefix and a
      // relative path.
      const auto [pos, inserted] = files.emplace(name, source);
      if (!inserted) {
        return std::unexpected(QStringLiteral("two files for the archive path %1: %2 and %3")
                                   .arg(name, pos->second, source));
      }
    }
  }
  return files;
}

// Drops one reference; libzip frees the source itself when the last one is gone.
struct ZipSourceDeleter {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using ZipSource = std::unique_ptr<zip_source_t, ZipSourceDeleter>;

QString zipErrorText(zip_error_t* error) { return QString::fromUtf8(zip_error_strerror(error)); }

// Builds the ZIP archive in memory.
std::expected<QByteArray, QString> buildZip(const std::map<QString, QString>& files) {
  zip_error_t error;
  zip_error_init(&error);
  // A growable in-memory source that starts empty. zip_close() writes the finished archive into
  // it, so the unencrypted ZIP is not written to the output path.
  ZipSource buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!buffer) {
    return std::unexpected(zipErrorText(&error));
  }
  zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    return std::unexpected(zipErrorText(&error));
  }
  // The archive takes a reference to the buffer; keep ours to read the result after closing.
  zip_source_keep(buffer.get());

  // Contents must stay alive until zip_close writes them.
  std::vector<QByteArray> contents;
  contents.reserve(files.size());
  for (const auto& [name, source] : files) {
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
      zip_discard(archive);
      return std::unexpected(QStringLiteral("cannot read %1").arg(source));
    }
    contents.push_back(file.readAll());
    const QByteArray& data = contents.back();
    // The final 0 tells libzip not to free the data, which stays owned by contents.
    zip_source_t* entry =
        zip_source_buffer(archive, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
    const QByteArray utf8Name = name.toUtf8();
    const zip_int64_t index =
        entry == nullptr ? -1
                         : zip_file_add(archive, utf8Name.constData(), entry, ZIP_FL_ENC_UTF_8);
    // zip_file_add() takes over the entry only on success, so after a failure it must be freed
    // here.
    if (index < 0) {
      if (entry != nullptr) {
        zip_source_free(entry);
      }
      // Copy the text before zip_discard(), which frees the archive and the error string it owns.
      // The other failure paths keep the same order.
      const QString why = QString::fromUtf8(zip_strerror(archive));
      zip_discard(archive);
      return std::unexpected(QStringLiteral("cannot add %1: %2").arg(name, why));
    }
    const auto entryIndex = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, entryIndex, ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_mtime(archive, entryIndex, kEntryTime, 0) != 0) {
      const QString why = QString::fromUtf8(zip_strerror(archive));
      zip_discard(archive);
      return std::unexpected(QStringLiteral("cannot add %1: %2").arg(name, why));
    }
  }
  // A successful close frees the archive, so the pointer must not be used afterwards. A failed
  // close leaves it allocated, hence the discard.
  if (zip_close(archive) != 0) {
    const QString why = QString::fromUtf8(zip_strerror(archive));
    zip_discard(archive);
    return std::unexpected(QStringLiteral("cannot write the ZIP archive: %1").arg(why));
  }

  zip_stat_t stat;
  if (zip_source_stat(buffer.get(), &stat) != 0 || zip_source_open(buffer.get()) != 0) {
    return std::unexpected(QStringLiteral("cannot read back the ZIP archive"));
  }
  QByteArray zipBytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
  const zip_int64_t read =
      zip_source_read(buffer.get(), zipBytes.data(), static_cast<zip_uint64_t>(zipBytes.size()));
  zip_source_close(buffer.get());
  // A read error returns -1, so this comparison catches it as well as a short read.
  if (read != static_cast<zip_int64_t>(zipBytes.size())) {
    return std::unexpected(QStringLiteral("cannot read back the ZIP archive"));
  }
  return zipBytes;
}

std::expected<QByteArray, QString> encrypt(const QByteArray& plain, const Secret& secret) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  // OpenSSL takes and reports lengths as int, so the input plus one block of padding has to fit in
  // one.
  if (!ctx || plain.size() > std::numeric_limits<int>::max() - kBlockLength) {
    return std::unexpected(QStringLiteral("cannot encrypt the archive"));
  }
  // PKCS7 adds 1 to 16 bytes, a full block when the input is already a multiple of 16. For 100
  // bytes, the update writes 96 and the final step 16, giving 112; for 32 bytes the result is 48.
  QByteArray out(plain.size() + kBlockLength, Qt::Uninitialized);
  auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
  int written = 0;
  int finalWritten = 0;
  const bool ok =
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                         reinterpret_cast<const unsigned char*>(secret.key.constData()),
                         reinterpret_cast<const unsigned char*>(secret.iv.constData())) == 1 &&
      EVP_EncryptUpdate(ctx.get(), outBytes, &written,
                        reinterpret_cast<const unsigned char*>(plain.constData()),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), outBytes + written, &finalWritten) == 1;
  if (!ok) {
    return std::unexpected(QStringLiteral("cannot encrypt the archive"));
  }
  out.resize(written + finalWritten);
  return out;
}

}  // namespace

// Runs the stages in order and stops at the first error. Exit status 2 means bad arguments, 1 any
// later failure, 0 success.
int main(int argc, char** argv) {
  const auto options = parseArguments(argc, argv);
  if (!options) {
    fail(options.error());
    return 2;
  }
  const auto secret = readKeyFile(options->keyFile);
  if (!secret) {
    fail(secret.error());
    return 1;
  }
  const auto files = collectFiles(*options);
  if (!files) {
    fail(files.error());
    return 1;
  }
  const auto zipBytes = buildZip(*files);
  if (!zipBytes) {
    fail(zipBytes.error());
    return 1;
  }
  const auto encrypted = encrypt(*zipBytes, *secret);
  if (!encrypted) {
    fail(encrypted.error());
    return 1;
  }

  // The result is not checked here: if the folder cannot be created, opening the output below
  // fails and reports it.
  QDir().mkpath(QFileInfo(options->output).absolutePath());
  // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed run
  // leaves an existing archive as it was.
  QSaveFile out(options->output);
  if (!out.open(QIODevice::WriteOnly) || out.write(*encrypted) != encrypted->size() ||
      !out.commit()) {
    fail(QStringLiteral("cannot write %1").arg(options->output));
    return 1;
  }
  std::printf("pack_assets: %zu files into %s\n", files->size(),
              options->output.toLocal8Bit().constData());
  return 0;
}
