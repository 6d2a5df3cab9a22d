#include "onboarding/onboarding_fixture.h"

#include <QCoroTask>
#include <QJsonDocument>

#include "bridge/model/http_models.h"
#include "fakes/standin_client.h"

namespace rododez::testing {

FakeOnboardingServer* OnboardingWorld::server_ = nullptr;

void OnboardingWorld::SetUpTestSuite() { server_ = new FakeOnboardingServer(); }

void OnboardingWorld::TearDownTestSuite() {
  delete server_;
  server_ = nullptr;
}

void OnboardingWorld::SetUp() {
  server_->setSwitches({});
  server_->clearReceived();
  standinControl({{"command", "setAccountEngine"}, {"enabled", true}});
  standinControl({{"command", "clearScripts"}});
  auto created = QCoro::waitFor(bridge::CorvexApi::create(std::nullopt, std::nullopt));
  // A failed ASSERT leaves SetUp at once, so the expected value is not dereferenced when creation
  // failed.
  ASSERT_TRUE(created.has_value()) << created.error().describe();
  api_ = std::move(*created);
  // The engine trusts the fake server's test CA; certificate checks stay on.
  const QJsonObject trusted =
      standinControl({{"command", "setTrustedCa"}, {"pem", QString::fromLatin1(server_->caPem())}});
  ASSERT_TRUE(trusted.value("ok").toBool()) << QJsonDocument(trusted).toJson().toStdString();
  engineRepo_ = std::make_shared<bridge::CorvexRepo>(*api_);
  standinControl({{"command", "clearRecords"}});
}

void OnboardingWorld::TearDown() {
  // Released before the API it was built on.
  engineRepo_.reset();
  api_.reset();
}

std::shared_ptr<onboarding::TrelluRepoImpl> OnboardingWorld::newRepository() {
  return std::make_shared<onboarding::TrelluRepoImpl>(
      server_->startUrl(QStringLiteral("t1")), engineRepo_, bridge::httpRequestConstantBytes());
}

int OnboardingWorld::engineHttpRequests() {
  return standinControl({{"command", "engineState"}}).value("httpRequests").toInt();
}

void OnboardingWorld::scriptHttpStatus(int status) {
  standinControl({{"command", "scriptReply"}, {"requestId", 147}, {"status", status}});
}

}  // namespace rododez::testing
