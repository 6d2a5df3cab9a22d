#pragma once
// The identity-provider program as a whole, for the tests of its journeys: the "zephon" sample
// started in-process on the stand-in engine, pointed at the fake identity server.

#include "app/application.h"
#include "app/stray_exceptions.h"
#include "fakes/fake_idp_server.h"
#include "fakes/https_test_server.h"
#include "fakes/program_start.h"
#include "fakes/standin_client.h"
#include "idp/app_update/app_update_service.h"
#include "idp/headless_v2/models/headless_v2_config_model.h"
#include "platform/clock.h"

#include <QCoroTask>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace rododez::testing {

// The variant's sample archive, which the program reads unless told otherwise.
inline constexpr const char* kZephonSampleArchive = RODODEZ_SAMPLE_ARCHIVE_DIR "/zephon/localize";

// Starts the program from `archive` on `clock` but with its configuration and update check taken
// from `server` (which must outlive it), both the engine and the program trusting the test
// authority; a stray exception shows its popup on the window. The caller owns the window and
// shows it; null when the start gave none.
inline shell::MyWidget* launchIdpProgram(
    const QTemporaryDir& data, const platform::Clock* clock, FakeIdpServer& server,
    const QString& archive = QString::fromUtf8(kZephonSampleArchive)) {
  HttpsTestServer::trustInStandin();
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  ssl.addCaCertificates(QSslCertificate::fromData(TestCertificates::shared().caPem));
  QSslConfiguration::setDefaultConfiguration(ssl);
  standinControl(
      {{"command", "setClientData"}, {"clientData", "cd"}, {"clientId", "rododez-desktop"}});
  FakeIdpServer* fake = &server;
  shell::MyWidget* root =
      startProgram(data, clock, [fake, archive](shell::LocatorOptions& options) {
        options.archivePath = archive;
        options.hooks.registerUseCases = [fake, modules = options.hooks.registerUseCases](
                                             framework::ServiceRegistry& registry,
                                             const QString& backend) {
          const QString config = fake->configJson();
          registry.registerFactoryAsync<idp::HeadlessV2ConfigModel>(
              [config]() -> QCoro::Task<std::shared_ptr<idp::HeadlessV2ConfigModel>> {
                co_return std::make_shared<idp::HeadlessV2ConfigModel>(
                    idp::HeadlessV2ConfigModel::fromJson(config));
              });
          const QString base = fake->origin();
          registry.registerFactory<idp::AppUpdateService>(
              [base] { return std::make_shared<idp::AppUpdateService>(base); });
          modules(registry, backend);
        };
      });
  if (root != nullptr) app::showStrayExceptionsOn(*root);
  return root;
}

// The sample program as above on `clock`, shown, once its home route is there. The caller owns
// the window; null when the start gave none or the home route did not come.
inline shell::MyWidget* startIdpProgram(const QTemporaryDir& data, platform::ManualClock& clock,
                                        FakeIdpServer& server) {
  std::unique_ptr<shell::MyWidget> root(launchIdpProgram(data, &clock, server));
  if (!root) return nullptr;
  if (!openProgram(*root, clock, QStringLiteral("HomeRoute"))) return nullptr;
  return root.release();
}

}  // namespace rododez::testing
