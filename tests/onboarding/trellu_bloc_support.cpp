/*
 * Builds a complete state machine for tests. Eleven use cases are created over the same repository
 * pointer, gathered in one aggregate and moved into the bloc, so after the return the use cases
 * share ownership of the repository with the caller. The clock travels as a raw pointer, and
 * nothing here keeps it alive.
 */
#include "onboarding/trellu_bloc_support.h"

namespace rododez::testing {

std::shared_ptr<onboarding::TrelluBloc> newTrelluBloc(
    std::shared_ptr<onboarding::TrelluRepository> repository, const platform::Clock* clock) {
  // The initialisers are positional: their order has to follow that of TrelluUseCases.
  onboarding::TrelluUseCases useCases{
      std::make_shared<onboarding::GetPages>(repository),
      std::make_shared<onboarding::SubmitUsername>(repository),
      std::make_shared<onboarding::SubmitPin>(repository),
      std::make_shared<onboarding::SubmitCard>(repository),
      std::make_shared<onboarding::SendLetter>(repository),
      std::make_shared<onboarding::SendTransaction>(repository),
      std::make_shared<onboarding::CancelTransaction>(repository),
      std::make_shared<onboarding::HandlePoolerTimeout>(repository),
      std::make_shared<onboarding::CheckTransactionStatus>(repository),
      std::make_shared<onboarding::GetActivationCode>(repository),
      std::make_shared<onboarding::SubmitNonce>(repository)};
  return std::make_shared<onboarding::TrelluBloc>(std::move(useCases),
                                                  onboarding::StringsModel::fromMessages(), clock);
}

}  // namespace rododez::testing
