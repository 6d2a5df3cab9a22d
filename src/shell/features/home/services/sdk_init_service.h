#pragma once

#include "bridge/domain/corvex_repo.h"
#include "bridge/model/cx_sdk_init_model.h"
#include "bridge/model/sdk_init_response_model.h"
#include "config/app_version_config.h"
#include "config/cx_config.h"
#include "platform/liveness.h"
#include "shell/core/services/storage_service.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

namespace rododez::shell {

// A file the engine start cannot do without is missing, or the version configuration lacks a
// value the restart needs.
class SdkInitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Starts and restarts the engine for the app-init state machine. A start gathers the start
// model from the first server's folder of the asset archive; a restart uses the version
// configuration read at start-up. An engine that does not start or restart gives no result.
class SdkInitService {
 public:
  // What a start needs of the configuration, taken when the service is made.
  struct Settings {
    QString serverFolder;  // the name of the first configured server
    bool useQirn = false;
    bool useTokenBasedLogin = false;
    bool useTiloria = false;
    QString vyrServerBackend;
    config::AppVersionConfig version;
  };

  SdkInitService(std::shared_ptr<bridge::SdkHandlerRepo> repo,
                 std::shared_ptr<const StorageService> storage, Settings settings);

  // Reads the start files one after the other and starts the engine. Throws SdkInitError when a
  // required file cannot be read; no result when the engine start fails.
  QCoro::Task<std::optional<bridge::SdkInitResponseModel>> initSdk();

  // Restarts the engine. Throws SdkInitError when `windowsAppName` or `windowsMinorVersion` is
  // missing; no result when the engine restart fails.
  QCoro::Task<std::optional<bridge::SdkInitResponseModel>> restartSdk();

  // Why the last start or restart gave no result (the engine's error text); empty after one
  // that succeeded.
  [[nodiscard]] const QString& lastFailure() const { return lastFailure_; }

  // The start model exactly as initSdk hands it to the engine.
  [[nodiscard]] bridge::CxSdkInitModel buildSdkInitModel() const;

 private:
  [[nodiscard]] QString path(const QString& file) const;
  [[nodiscard]] QString requiredText(const QString& file) const;
  [[nodiscard]] QByteArray requiredBytes(const QString& file) const;
  [[nodiscard]] std::optional<QByteArray> optionalBytes(const QString& file) const;
  // The engine's answer to a start or restart; a failure's text is kept for lastFailure.
  std::optional<bridge::SdkInitResponseModel> keepOutcome(
      const bridge::RepoResult<bridge::SdkInitResponseModel>& result);

  std::shared_ptr<bridge::SdkHandlerRepo> repo_;
  std::shared_ptr<const StorageService> storage_;
  Settings settings_;
  QString lastFailure_;
  // The failure text is kept only while this service still exists when the engine answers.
  platform::Liveness liveness_;
};

}  // namespace rododez::shell
