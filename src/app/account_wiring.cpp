#include "app/account_wiring.h"

#include "account/authentication/register_authentication.h"
#include "shell/core/config/cx_config.h"

#include <utility>

namespace rododez::app {

void addAccountModule(shell::LocatorHooks& hooks) {
  hooks.registerUseCases = [previous = std::move(hooks.registerUseCases)](
                               shell::ServiceRegistry& registry, const QString& backend) {
    if (previous) previous(registry, backend);
    if (backend != QLatin1String("vokas")) return;
    account::registerAuthentication(registry, shell::CxConfig::instance().useTokenBasedLogin);
  };
  hooks.pinLoginRegistered = [previous = std::move(hooks.pinLoginRegistered)](
                                 shell::ServiceRegistry& registry) {
    return (previous && previous(registry)) || account::pinLoginRegistered(registry);
  };
}

}  // namespace rododez::app
