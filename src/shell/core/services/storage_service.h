#pragma once

#include <QByteArray>
#include <QString>
#include <expected>
#include <memory>

#include "shell/core/services/asset_error.h"
#include "shell/core/services/bundler.h"

namespace rododez::shell {

// The service through which the program reads the files of the asset archive: configuration and
// certificate files by their name inside "assets/nyx_sdk_config", images by their full path.
// Texts are decoded as UTF-8; a file that is not valid UTF-8 is an error, never silently altered.
class StorageService {
 public:
  static constexpr auto kConfigFolder = "assets/nyx_sdk_config";

  // Reads through the process-wide reader that initializeAssetsBundle() opened.
  StorageService() = default;
  // Reads through the given reader.
  explicit StorageService(std::shared_ptr<const Bundler> bundler);

  // "assets/localize" in the executable's folder.
  static QString assetArchivePath();

  // Loads, decrypts and opens the packaged archive (or the archive at `archivePath`) with the key
  // and IV of the build and makes it the process-wide reader.
  static std::expected<void, AssetError> initializeAssetsBundle();
  static std::expected<void, AssetError> initializeAssetsBundle(const QString& archivePath);

  // A file of the configuration folder: "feature_config.json" or "<server>/cx_config.json".
  [[nodiscard]] std::expected<QByteArray, AssetError> readAssetAsBytes(const QString& name) const;
  [[nodiscard]] std::expected<QString, AssetError> readAssetAsString(const QString& name) const;

  // A file by its full path ("assets/commons/eye.svg") as text, kept in the content cache.
  [[nodiscard]] std::expected<QString, AssetError> getAssestFromBundle(const QString& path) const;

 private:
  [[nodiscard]] std::expected<std::shared_ptr<const Bundler>, AssetError> bundler() const;

  std::shared_ptr<const Bundler> bundler_;
};

}  // namespace rododez::shell
