#pragma once
// The whole program's onboarding, for the tests of its journeys: the activation screen's
// onboarding link pointed at the fake onboarding server.

#include "account/features/activation/ui/activation_page.h"
#include "app/onboarding_wiring.h"
#include "bridge/model/http_models.h"
#include "fakes/fake_onboarding_server.h"
#include "fakes/https_test_server.h"
#include "fakes/program_start.h"
#include "fakes/standin_client.h"
#include "onboarding/trellu_data/repositories/trellu_repo_impl.h"
#include "shell/route/app_router.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace rododez::testing {

// Each onboarding run's state machine and the repository it talks to the fake server through.
using OnboardingRunSeen = std::function<void(const std::shared_ptr<onboarding::TrelluBloc>&,
                                             const std::shared_ptr<onboarding::TrelluRepoImpl>&)>;

// Points the started program's onboarding link at `server` (which must outlive the program),
// telling `seen` of every run; then opens the program on `clock` at the welcome route, with the
// engine trusting the test authority and taking the server's activation code. False when the
// program has no onboarding or the welcome route did not come.
inline bool openOnboardingProgram(shell::MyWidget& root, platform::ManualClock& clock,
                                  FakeOnboardingServer& server, OnboardingRunSeen seen = {}) {
  auto& registry = framework::ServiceRegistry::instance();
  // The configured onboarding is registered; this run's state machines talk to the fake server.
  if (!registry.isRegistered<onboarding::TrelluBloc>()) return false;
  auto entry = registry.get<account::OnboardingEntry>();
  if (!entry->start) return false;
  auto engine = registry.get<bridge::SdkHandlerRepo>();
  FakeOnboardingServer* fake = &server;
  entry->start = app::onboardingLauncher(
      *registry.get<shell::AppRouter>(), [engine, fake, seen = std::move(seen)] {
        auto repository = std::make_shared<onboarding::TrelluRepoImpl>(
            fake->startUrl(QStringLiteral("skelmar")), engine, bridge::httpRequestConstantBytes());
        auto bloc = onboarding::makeTrelluBloc(repository);
        if (seen) seen(bloc, repository);
        return bloc;
      });
  if (!openProgram(root, clock, QStringLiteral("WelcomeRoute"))) return false;
  HttpsTestServer::trustInStandin();
  standinControl({{"command", "setActivationCode"}, {"code", server.switches().activationCode}});
  return true;
}

}  // namespace rododez::testing
