/*
 * Builds the engine's start model from files in one server folder of the asset storage, and starts
 * or restarts the engine through the repository. An SdkInitError means the engine was never asked;
 * an empty result means it answered with an error, or this service was gone by the time it
 * answered. Both entry points pass the answer through keepOutcome, which sets the text that
 * lastFailure() returns.
 */
#include "shell/features/home/services/sdk_init_service.h"

namespace rododez::shell {

SdkInitService::SdkInitService(std::shared_ptr<bridge::SdkHandlerRepo> repo,
                               std::shared_ptr<const StorageService> storage, Settings settings)
    : repo_(std::move(repo)), storage_(std::move(storage)), settings_(std::move(settings)) {}

QString SdkInitService::path(const QString& file) const {
  // With serverFolder "alpha", "cx_config.json" becomes "alpha/cx_config.json".
  return settings_.serverFolder + QLatin1Char('/') + file;
}

QString SdkInitService::requiredText(const QString& file) const {
  auto text = storage_->readAssetAsString(path(file));
  // The archive's own reason: a file that is there but damaged is not "not found".
  if (!text)
    throw SdkInitError(("Cannot read " + path(file) + ": " + text.error().message).toStdString());
  return *text;
}

QByteArray SdkInitService::requiredBytes(const QString& file) const {
  auto bytes = storage_->readAssetAsBytes(path(file));
  if (!bytes)
    throw SdkInitError(("Cannot read " + path(file) + ": " + bytes.error().message).toStdString());
  return *bytes;
}

std::optional<QByteArray> SdkInitService::optionalBytes(const QString& file) const {
  // Every read error ends as nullopt and its text is dropped, so the start goes on without the
  // file.
  auto bytes = storage_->readAssetAsBytes(path(file));
  if (!bytes) return std::nullopt;
  return *bytes;
}

bridge::CxSdkInitModel SdkInitService::buildSdkInitModel() const {
  // The reads run one after the other in this order; a flag that is off reads nothing.
  bridge::CxSdkInitModel model;
  model.appVersion = requiredText(QStringLiteral("vokas_config.json"));
  // The comparison is exact and case-sensitive: any value other than "vokas", an empty one
  // included, selects the .jwt file.
  const QString engineFile = settings_.vyrServerBackend == QLatin1String("vokas")
                                 ? QStringLiteral("sdk_config.xml")
                                 : QStringLiteral("sdk_config.jwt");
  model.engineConfiguration = requiredBytes(engineFile);
  model.componentConfiguration = requiredText(QStringLiteral("cx_config.json"));
  if (settings_.useQirn)
    model.qirnCertificates = optionalBytes(QStringLiteral("qirn_trusted_certs.pem"));
  // Unlike the two optional certificate files, this one stops the start when its flag is on and it
  // cannot be read.
  if (settings_.useTokenBasedLogin) {
    model.iamCertificates = requiredBytes(QStringLiteral("iam_trusted_certs.pem"));
  }
  if (settings_.useTiloria) {
    model.tiloriaCertificates = optionalBytes(QStringLiteral("tiloria_service_certs.pem"));
  }
  return model;
}

QCoro::Task<std::optional<bridge::SdkInitResponseModel>> SdkInitService::initSdk() {
  bridge::CxSdkInitModel model = buildSdkInitModel();
  // Taken before the await and held in the coroutine's own frame, so it can still be asked after
  // the service is destroyed.
  const platform::Liveness::Watch alive = liveness_.watch();
  auto starting = repo_->init(std::move(model));
  auto result = co_await starting;
  // Must come before keepOutcome, which writes to a member.
  if (!alive) co_return std::nullopt;
  co_return keepOutcome(result);
}

QCoro::Task<std::optional<bridge::SdkInitResponseModel>> SdkInitService::restartSdk() {
  const config::AppVersionConfig& version = settings_.version;
  // Both optionals are dereferenced below, so they are checked before the engine is asked.
  if (!version.windowsAppName || !version.windowsMinorVersion) {
    throw SdkInitError(
        "The version configuration needs windowsAppName and windowsMinorVersion "
        "to restart the engine");
  }
  const platform::Liveness::Watch alive = liveness_.watch();
  auto restarting = repo_->restart(*version.windowsAppName, version.locale, version.majorVersion,
                                   *version.windowsMinorVersion, version.buildNumber);
  auto result = co_await restarting;
  if (!alive) co_return std::nullopt;
  co_return keepOutcome(result);
}

std::optional<bridge::SdkInitResponseModel> SdkInitService::keepOutcome(
    const bridge::RepoResult<bridge::SdkInitResponseModel>& result) {
  if (!result) {
    lastFailure_ = result.errorText();
    return std::nullopt;
  }
  // Without this, an earlier failure's text would outlive a later success.
  lastFailure_.clear();
  return *result;
}

}  // namespace rododez::shell
