#pragma once
// The form flow driver against the fake identity server, through the real transport and the
// stand-in engine, which performs every request over HTTPS and trusts the test authority.

#include "bridge/domain/corvex_api.h"
#include "bridge/domain/corvex_repo.h"
#include "fakes/event_loop.h"
#include "fakes/fake_idp_server.h"
#include "fakes/standin_client.h"
#include "idp/headless_v2/headless_v2_cubit.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace rododez::testing {

struct RecordedPopup {
  std::optional<QString> title;
  std::optional<QString> message;
  std::vector<idp::PopupAction> actions;
};

struct RecordedSuccess {
  idp::JsonFormScope scope;
  std::optional<QString> accessToken;
  std::optional<QString> authCode;
  idp::FlowEnd end = idp::FlowEnd::redirect;
};

class IdpFlowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A driver for the scope over `config` (the fake server's by default) and `service` (the
  // engine's by default).
  std::unique_ptr<idp::HeadlessV2Cubit> makeDriver(
      idp::JsonFormScope scope, std::optional<QString> userEmail = std::nullopt,
      std::optional<idp::HeadlessV2ConfigModel> config = std::nullopt,
      std::shared_ptr<idp::HeadlessV2Service> service = nullptr);
  // Loads the first page and waits until it is read.
  void start(idp::HeadlessV2Cubit& driver);
  // Waits until the driver is idle again (or the flow ended).
  void waitIdle(idp::HeadlessV2Cubit& driver);
  // Types the values into the controls of the fields with these keys, then presses submit.
  void fillAndSubmit(idp::HeadlessV2Cubit& driver, const std::map<QString, QString>& values);
  // Types a one-time code into the code control, which submits it on its own.
  void enterCode(idp::HeadlessV2Cubit& driver, const QString& code);
  // Signs the engine in (a code the server issued through a whole login), for the token header.
  void signInEngine();

  // A page served at `path` of the fake server whose form posts to `postPath` (or absolute).
  void cannedPage(const QString& path, const QString& action, const QByteArray& formJson,
                  const std::optional<QByteArray>& error = std::nullopt,
                  QList<std::pair<QString, QString>> headers = {});
  [[nodiscard]] std::vector<RecordedHttpRequest> requestsTo(const QString& path) const;
  [[nodiscard]] QString url(const QString& path) const { return server_.origin() + path; }

  idp::FormTextConfigModel textConfig_;
  QTemporaryDir dataHome_;
  std::unique_ptr<bridge::CorvexApi> api_;
  std::shared_ptr<bridge::CorvexRepo> repo_;
  FakeIdpServer server_;
  idp::HeadlessV2ConfigModel config_;
  std::vector<RecordedPopup> popups_;
  std::vector<RecordedSuccess> successes_;
  int popRoutes_ = 0;
  int logouts_ = 0;
  int subsequentLogins_ = 0;
};

// A form JSON text with the given form id and fields (JSON array text).
QByteArray formJson(const QString& formId, const QString& fieldsJson = QStringLiteral("[]"),
                    const QString& extra = {});

}  // namespace rododez::testing
