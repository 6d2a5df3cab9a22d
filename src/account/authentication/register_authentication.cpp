/*
 * Registers the repository and the use cases with the service registry. The lambdas look up what
 * they need when they run, so the engine facade has to be registered only before the repository is
 * first made. The flag picks one of two login sets, and pinLoginRegistered reads that choice back
 * from the registry.
 */
#include "account/authentication/register_authentication.h"

#include "account/authentication/auth_repository_impl.h"
#include "account/authentication/use_cases.h"
#include "bridge/domain/corvex_repo.h"

namespace rododez::account {
namespace {

template <typename UseCase>
void registerUseCase(framework::ServiceRegistry& registry) {
  // The lambda keeps a reference to the registry, so the registry must stay alive and in place
  // while the factory can run.
  registry.registerFactory<UseCase>(
      [&registry] { return std::make_shared<UseCase>(registry.get<AuthRepository>()); });
}

}  // namespace

void registerAuthentication(framework::ServiceRegistry& registry, bool useTokenBasedLogin) {
  registry.registerLazySingleton<AuthRepository>([&registry] {
    return std::make_shared<AuthRepositoryImpl>(
        registry.get<bridge::SdkHandlerRepo>(),
        QString::fromLatin1(bridge::CorvexRepo::kLatestUserKey));
  });
  registerUseCase<Logout>(registry);
  registerUseCase<RemoveUser>(registry);
  registerUseCase<ChangePin>(registry);
  if (useTokenBasedLogin) {
    registerUseCase<ActivateWithToken>(registry);
    registerUseCase<LoginWithToken>(registry);
  } else {
    registerUseCase<ActivateWithActivationCode>(registry);
    registerUseCase<AddUserAndActivateWithActivationCode>(registry);
    registerUseCase<LoginWithPin>(registry);
    registerUseCase<ActivateWithPinFlowCode>(registry);
    registerUseCase<ActivateMultiUserWithPinFlowCode>(registry);
  }
}

// True after a registration with useTokenBasedLogin false, since only that branch registers
// LoginWithPin.
bool pinLoginRegistered(framework::ServiceRegistry& registry) {
  return registry.isRegistered<LoginWithPin>();
}

}  // namespace rododez::account
