#pragma once
// The onboarding state machine as the page tests build it: every step over one repository.

#include <memory>

#include "onboarding/trellu/state_management/trellu_bloc.h"
#include "onboarding/trellu_domain/repositories/trellu_repository.h"
#include "platform/clock.h"

namespace rododez::testing {

// A state machine whose steps all go to `repository`, with the texts of the message tables and
// its time on `clock`.
std::shared_ptr<onboarding::TrelluBloc> newTrelluBloc(
    std::shared_ptr<onboarding::TrelluRepository> repository, const platform::Clock* clock);

}  // namespace rododez::testing
