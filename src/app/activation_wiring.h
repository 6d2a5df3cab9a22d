#pragma once

#include "account/features/activation/ui/activation_page.h"
#include "account/features/set_new_pin/state_management/set_new_pin_bloc.h"
#include "shell/core/di/service_registry.h"
#include "shell/features/root/my_widget.h"

namespace rododez::app {

// What the enrolment pages need from modules built later; each may be left empty.
struct ActivationWiringHooks {
  // Opens the onboarding flow from the activation screen (until then: TrelluRoute's page).
  account::activation::OnboardingLauncher startOnboarding;
  // Looks the update flow up when a set-new-PIN page is built (which is what starts it) and gives
  // the hand-over of an activation's update status to it.
  std::function<account::set_new_pin::ActivationUpdateHandOver(shell::MyWidget& root)> lookUpUpdateFlow;
  // Builds the update-necessary warning of the activation screen.
  std::function<QWidget*()> buildUpdateNecessaryWarning;
  // The tap lock of the pages' buttons; absent: the system clock.
  const platform::Clock* clock = nullptr;
};

// Gives the router the pages of ActivationRoute and SetNewPinRoute, built on the root view's
// application-wide state machines and the registry's engine repository.
void wireActivationPages(shell::ServiceRegistry& registry, shell::MyWidget& root,
                         ActivationWiringHooks hooks = {});

}  // namespace rododez::app
