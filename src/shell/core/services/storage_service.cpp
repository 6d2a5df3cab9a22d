/*
 * Opens the asset archive from disk, hands its bytes to Bundler and serves single files from it as
 * bytes or as UTF-8 text. Reads get their reader from bundler(), so a service built without one
 * depends on initializeAssetsBundle() having succeeded before. Failures travel as AssetError
 * values, and an error from a lower step is passed on unchanged.
 */
#include "shell/core/services/storage_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace rododez::shell {

namespace {

constexpr auto kArchiveName = "assets/localize";

std::expected<QString, AssetError> decodeUtf8(const QByteArray& bytes, const QString& path) {
  // Stateless makes a sequence cut off at the end of the bytes count as an error; otherwise the
  // decoder would keep it back, waiting for more input.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // decode() returns a lazy result, and the conversion to QString does the work, so hasError()
  // means something only after this line.
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) {
    return std::unexpected(AssetError{AssetError::Kind::Encoding,
                                      QStringLiteral("\"%1\" is not UTF-8 text").arg(path), path});
  }
  return text;
}

}  // namespace

StorageService::StorageService(std::shared_ptr<const Bundler> bundler)
    : bundler_(std::move(bundler)) {}

QString StorageService::assetArchivePath() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kArchiveName));
}

std::expected<void, AssetError> StorageService::initializeAssetsBundle() {
  return initializeAssetsBundle(assetArchivePath());
}

std::expected<void, AssetError> StorageService::initializeAssetsBundle(const QString& archivePath) {
  QFile file(archivePath);
  if (!file.open(QIODevice::ReadOnly)) {
    return std::unexpected(AssetError{AssetError::Kind::ArchiveMissing,
                                      QStringLiteral("Cannot read the asset archive \"%1\": %2")
                                          .arg(archivePath, file.errorString()),
                                      archivePath});
  }
  // Refused before it is read: a file this large is no archive of this program.
  if (file.size() > Bundler::kMaxArchiveBytes) {
    return std::unexpected(AssetError{AssetError::Kind::TooLarge,
                                      QStringLiteral("The asset archive \"%1\" is larger than %2 "
                                                     "bytes")
                                          .arg(archivePath)
                                          .arg(Bundler::kMaxArchiveBytes),
                                      archivePath});
  }
  // The read has its own bound because the file can grow after the size check. One byte over the
  // limit keeps a file that is too long distinguishable from one of exactly the limit.
  const QByteArray bytes = file.read(Bundler::kMaxArchiveBytes + 1);
  return Bundler::initFromByteData(bytes);
}

std::expected<std::shared_ptr<const Bundler>, AssetError> StorageService::bundler() const {
  // The reader given to the constructor wins over the process-wide one. The returned shared
  // pointer keeps the reader alive while the caller uses it.
  std::shared_ptr<const Bundler> bundler = bundler_ ? bundler_ : Bundler::instance();
  if (!bundler) {
    return std::unexpected(AssetError{
        AssetError::Kind::NoReader, QStringLiteral("The asset archive has not been opened"), {}});
  }
  return bundler;
}

std::expected<QByteArray, AssetError> StorageService::readAssetAsBytes(const QString& name) const {
  const auto reader = bundler();
  if (!reader) {
    return std::unexpected(reader.error());
  }
  // "feature_config.json" becomes "assets/nyx_sdk_config/feature_config.json".
  return (*reader)->readAssetBytes(QLatin1String(kConfigFolder) + QLatin1Char('/') + name);
}

std::expected<QString, AssetError> StorageService::readAssetAsString(const QString& name) const {
  const auto bytes = readAssetAsBytes(name);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  // The full path is built again here only so that a decoding error names it.
  return decodeUtf8(*bytes, QLatin1String(kConfigFolder) + QLatin1Char('/') + name);
}

std::expected<QString, AssetError> StorageService::getAssestFromBundle(const QString& path) const {
  const auto reader = bundler();
  if (!reader) {
    return std::unexpected(reader.error());
  }
  // The path is used as given, without the configuration folder in front.
  const auto bytes = (*reader)->readAssetBytesSync(path);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  return decodeUtf8(*bytes, path);
}

}  // namespace rododez::shell
