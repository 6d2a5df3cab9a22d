#pragma once
// The onboarding tests' world: the fake onboarding server, the stand-in engine trusting its test
// CA, the real transport and facade, and the onboarding repository over them.

#include <gtest/gtest.h>

#include <QJsonObject>
#include <memory>

#include "bridge/domain/corvex_api.h"
#include "bridge/domain/corvex_repo.h"
#include "fakes/fake_onboarding_server.h"
#include "onboarding/trellu_data/repositories/trellu_repo_impl.h"

namespace rododez::testing {

class OnboardingWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A fresh repository on the fake server's start address for the tenant "t1".
  std::shared_ptr<onboarding::TrelluRepoImpl> newRepository();
  // HTTP requests the engine performed since the test began.
  int engineHttpRequests();
  // The next engine HTTP request answers with this engine status without being performed.
  void scriptHttpStatus(int status);

  static FakeOnboardingServer* server_;
  std::unique_ptr<bridge::CorvexApi> api_;
  std::shared_ptr<bridge::CorvexRepo> engineRepo_;
};

}  // namespace rododez::testing
