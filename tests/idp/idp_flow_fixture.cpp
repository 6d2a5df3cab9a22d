/*
 * Runs the form flow driver against an in-process fake server and records what comes out. SetUp
 * builds the engine API, the repo on it and the server's config, from which makeDriver assembles a
 * driver whose callbacks write into the fixture's lists and counters. The helpers act on that
 * driver and then wait in waitIdle, which reads both the driver's state and those lists. A test
 * therefore calls start before filling a page, and checks the recordings afterwards.
 */
#include "idp/idp_flow_fixture.h"

#include <QCoroTask>

namespace rododez::testing {

void IdpFlowTest::SetUp() {
  standinControl({{"command", "setAccountEngine"}, {"enabled", true}});
  standinControl({{"command", "clearScripts"}});
  standinControl({{"command", "clearRecords"}});
  HttpsTestServer::trustInStandin();
  // A failed ASSERT ends only SetUp: gtest then skips the test body but still runs TearDown, with
  // repo_ and api_ possibly null.
  ASSERT_TRUE(dataHome_.isValid());
  // Set before the API is created, so that a data path looked up from then on lies in this test's
  // temporary folder.
  qputenv("XDG_DATA_HOME", dataHome_.path().toUtf8());
  auto created = QCoro::waitFor(bridge::CorvexApi::create(std::nullopt, std::nullopt));
  ASSERT_TRUE(created.has_value());
  api_ = std::move(*created);
  repo_ = std::make_shared<bridge::CorvexRepo>(*api_);
  standinControl({{"command", "setClientData"},
                  {"clientData", "client-data-1"},
                  {"clientId", "rododez-desktop"}});
  server_.start();
  config_ = idp::HeadlessV2ConfigModel::fromJson(server_.configJson());
  textConfig_ = idp::FormTextConfigModel{
      idp::NetworkPopup{QStringLiteral("No connection"), QStringLiteral("Check the network"),
                        QStringLiteral("Retry")},
      QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("This device was unlinked")};
}

void IdpFlowTest::TearDown() {
  settle();
  server_.stop();
  // Drops only the fixture's share. A default service made by makeDriver holds the repo too, so
  // drivers must be gone by now for the repo to go before the API it was built on.
  repo_.reset();
  api_.reset();
}

std::unique_ptr<idp::HeadlessV2Cubit> IdpFlowTest::makeDriver(
    idp::JsonFormScope scope, std::optional<QString> userEmail,
    std::optional<idp::HeadlessV2ConfigModel> config,
    std::shared_ptr<idp::HeadlessV2Service> service) {
  idp::HeadlessV2Cubit::Params params;
  params.config = config ? *config : config_;
  params.service = service ? std::move(service)
                           : std::make_shared<idp::HeadlessV2Service>(
                                 repo_, QStringLiteral("skelmar"), textConfig_);
  params.scope = scope;
  // The callbacks capture the fixture, so the driver must not outlive it.
  params.popRoute = [this] { ++popRoutes_; };
  params.onSuccess = [this](idp::JsonFormScope s, std::optional<QString> token,
                            std::optional<QString> code, idp::FlowEnd end) {
    successes_.push_back({s, std::move(token), std::move(code), end});
  };
  params.onPopupRequest = [this](std::optional<QString> title, std::optional<QString> message,
                                 std::vector<idp::PopupAction> actions) {
    popups_.push_back({std::move(title), std::move(message), std::move(actions)});
  };
  params.textConfig = textConfig_;
  params.byteList = bridge::httpRequestConstantBytes();
  params.onUserPicked = [](const QString&) {};
  params.onLogout = [this] { ++logouts_; };
  params.onSubsequentLogin = [this] { ++subsequentLogins_; };
  params.userEmail = std::move(userEmail);
  return std::make_unique<idp::HeadlessV2Cubit>(std::move(params));
}

void IdpFlowTest::waitIdle(idp::HeadlessV2Cubit& driver) {
  // Counted on entry, after the caller's action: a popup already open is part of the baseline.
  // With one popup recorded, a second makes 2 != 1 and ends the wait even while isLoading is still
  // true.
  const std::size_t successes = successes_.size();
  const std::size_t popups = popups_.size();
  // Every step shows loading at once; it is over when loading ends, a popup opens or the flow ends.
  ASSERT_TRUE(runUntil([&] {
    return !driver.state().isLoading || successes_.size() != successes || popups_.size() != popups;
  }));
  settle();
}

void IdpFlowTest::start(idp::HeadlessV2Cubit& driver) {
  (void)driver.getJsonData();
  // The task's result is discarded above; the end of the load is seen through the driver's state
  // and the recordings instead.
  waitIdle(driver);
}

void IdpFlowTest::fillAndSubmit(idp::HeadlessV2Cubit& driver,
                                const std::map<QString, QString>& values) {
  for (const auto& control : driver.state().forms) {
    // A key in `values` that matches no field is skipped without a failure, and a field missing
    // from `values` keeps its content.
    const auto found = values.find(control->field().key.value_or(QString()));
    if (found != values.end()) control->setText(found->second);
  }
  driver.validateAndSubmit(driver.state().formFields, driver.state().forms);
  waitIdle(driver);
}

void IdpFlowTest::enterCode(idp::HeadlessV2Cubit& driver, const QString& code) {
  for (const auto& control : driver.state().forms) {
    if (auto* otp = dynamic_cast<idp::OtpFieldWidget*>(control.get())) {
      // The control submits by itself once the code changes, so it needs its driver first.
      otp->setDriver(&driver);
      otp->onCodeChanged(code);
      waitIdle(driver);
      // Leaves the loop at once, since the submit may have replaced the forms being walked.
      return;
    }
  }
  // Not fatal: the caller goes on with the page unchanged.
  ADD_FAILURE() << "no code control on the page";
}

void IdpFlowTest::signInEngine() {
  auto driver = makeDriver(idp::JsonFormScope::login);
  start(*driver);
  fillAndSubmit(*driver, {{"userIdentity", "anna.muster@example.com"}, {"pin", "246810"}});
  enterCode(*driver, server_.options().otp);
  ASSERT_FALSE(successes_.empty());
  ASSERT_TRUE(successes_.back().authCode.has_value());
  const auto accepted = QCoro::waitFor(repo_->setAuthCode(
      *successes_.back().authCode, FakeIdpServer::clientIdFor("login"), QStringLiteral("skelmar")));
  // A missing result and an answer of false both count as refusal.
  ASSERT_TRUE(accepted.has_value() && *accepted);
  // The test starts with empty lists, but popRoutes_, logouts_ and subsequentLogins_ are not
  // reset.
  successes_.clear();
  popups_.clear();
  server_.clearRequests();
}

void IdpFlowTest::cannedPage(const QString& path, const QString& action, const QByteArray& form,
                             const std::optional<QByteArray>& error,
                             QList<std::pair<QString, QString>> headers) {
  CannedResponse response;
  response.body = FakeIdpServer::page(
      action.startsWith(QLatin1String("http")) ? action : url(action), form, error);
  response.headers = std::move(headers);
  server_.setCanned(path, std::move(response));
}

std::vector<RecordedHttpRequest> IdpFlowTest::requestsTo(const QString& path) const {
  std::vector<RecordedHttpRequest> found;
  for (const auto& request : server_.requests()) {
    // Copies in recorded order, so the result outlives clearRequests(); it is empty when nothing
    // matched.
    if (request.path == path) found.push_back(request);
  }
  return found;
}

QByteArray formJson(const QString& formId, const QString& fieldsJson, const QString& extra) {
  // The parts are spliced in unescaped: `formId` must hold no quote, `fieldsJson` must be a whole
  // array, and a non-empty `extra` must begin with a comma, as in ,"a":1, because it follows the
  // buttons array.
  return (QStringLiteral(R"({"formId":")") + formId + QStringLiteral(R"(","formInputs":)") +
          fieldsJson +
          QStringLiteral(R"(,"formDisplayButtons":[{"text":{"en":"Next"},"action":"submit"}])") +
          extra + QStringLiteral("}"))
      .toUtf8();
}

}  // namespace rododez::testing
