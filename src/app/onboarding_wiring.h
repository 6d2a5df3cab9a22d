#pragma once

#include <functional>
#include <memory>

#include "account/features/activation/ui/activation_page.h"
#include "config/feature_config.h"
#include "onboarding/trellu/state_management/trellu_bloc.h"
#include "onboarding/trellu_domain/repositories/trellu_repository.h"
#include "shell/core/di/set_up_locator.h"
#include "shell/features/root/my_widget.h"

namespace rododez::app {

// Adds the onboarding flow to start-up's use-case step (`registerUseCasesWithOnboarding` with the
// feature configuration and what the hooks registered so far).
void addOnboardingModule(shell::LocatorHooks& hooks);

// Whether the onboarding flow belongs to this run: the "vokas" back end with "trlConfig" and its
// "trlUrl".
bool onboardingConfigured(const config::FeatureConfig& config, const QString& backend);

// The use-case step with the onboarding flow: when it is configured, the onboarding repository,
// its use cases, the page-configuration entities and the TrelluBloc factory first; then `others`
// (the account use cases); then the router gets the onboarding page and the activation screen's
// onboarding entry its launcher.
void registerUseCasesWithOnboarding(
    framework::ServiceRegistry& registry, const QString& backend,
    const config::FeatureConfig& config,
    const std::function<void(framework::ServiceRegistry&, const QString&)>& others);

// The registrations themselves; nothing without "trlConfig" and its "trlUrl".
void registerTrellu(framework::ServiceRegistry& registry, const config::FeatureConfig& config);

// The onboarding start address: "trlUrl" (empty when absent) with "{tenant}" replaced by the
// first tenant of the first configured server.
QString trelluStartUrl(const config::FeatureConfig& config);

// What the activation screen's onboarding link does: takes a fresh state machine from
// `newBloc`, shows the root view's loading indicator while the page configuration is fetched,
// its no-internet popup when it cannot be, and opens TrelluRoute at the user-name page. The root
// view is the window of the router's navigator.
account::OnboardingLauncher onboardingLauncher(
    shell::AppRouter& router, std::function<std::shared_ptr<onboarding::TrelluBloc>()> newBloc);

// Gives the router the onboarding page and the activation screen's onboarding entry (when the
// account module registered one) a launcher over the registry's TrelluBloc factory.
void wireOnboarding(framework::ServiceRegistry& registry);

}  // namespace rododez::app
